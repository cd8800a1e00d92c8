// The one rounding of money and fixed-decimal figures: half away from zero on the figure
// read at 15 significant digits (on its shortest text where those do not reach the place
// after the last one kept), held against a table of the figures that tell rules apart and
// against an independent working of the rule over many generated values.
#include "platform/core/Rounding.h"
#include "tests/common/TestUtil.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace rounding_test {

namespace {

// The same rule worked another way: the text at 15 significant digits, or the shortest that
// strtod reads back as the same double, made by printf; its digits taken as an integer and
// rounded with integer arithmetic. The rounded figure comes back as its text at `places`
// decimals.
std::string Reference(double value, int places)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.14e", value);
    if (std::atoi(std::strchr(text, 'e') + 1) > 13 - places) {
        for (int precision = 1; precision <= 17; ++precision) {
            std::snprintf(text, sizeof text, "%.*e", precision - 1, value);
            if (std::strtod(text, nullptr) == value)
                break;
        }
    }
    // text: [-]d[.ddd]e±XX
    const bool negative = text[0] == '-';
    __int128 m = 0;
    int digits = 0;
    const char* c = text + (negative ? 1 : 0);
    for (; *c != 'e'; ++c)
        if (*c != '.') {
            m = m * 10 + (*c - '0');
            ++digits;
        }
    const int lastDigitExponent = std::atoi(c + 1) - (digits - 1);
    __int128 units = 0;  // of 10^-places
    const int shift = lastDigitExponent + places;
    if (shift >= 0) {
        units = m;
        for (int i = 0; i < shift; ++i)
            units *= 10;
    } else if (-shift <= 18) {
        __int128 q = 1;
        for (int i = 0; i < -shift; ++i)
            q *= 10;
        units = (2 * m + q) / (2 * q);  // half away from zero, on the magnitude
    }
    std::string s;
    for (__int128 u = units; u > 0; u /= 10)
        s.insert(s.begin(), char('0' + int(u % 10)));
    if (int(s.size()) < places + 1)
        s.insert(0, size_t(places + 1) - s.size(), '0');
    if (places > 0)
        s.insert(s.size() - size_t(places), 1, '.');
    return (negative && units != 0 ? "-" : "") + s;
}

struct Case {
    double value;
    int places;
    const char* text;
};

const Case kCases[] = {
    {436.42499999999995, 2, "436.43"},  // 5 x 87.285: 436.425 at 15 digits
    {436.425, 2, "436.43"},             // held as 436.42500000000001...
    {436.4249999999, 2, "436.42"},
    {0.12449999999999999, 3, "0.125"},  // 0.1245 at 15 digits
    {634.125, 2, "634.13"},             // 37.5 x 16.91, a tie the binary figure holds
    {0.125, 2, "0.13"},
    {0.005, 2, "0.01"},
    {1.005, 2, "1.01"},                 // held as 1.00499999999999989...
    {2.675, 2, "2.68"},
    {-1.005, 2, "-1.01"},
    {100.005, 2, "100.01"},
    {9.995, 2, "10.00"},
    {0.5, 0, "1"},
    {2.5, 0, "3"},                      // away from zero, not to even
    {-0.5, 0, "-1"},
    {1e15 + 0.5, 2, "1000000000000000.50"},
    {1e15 + 0.5, 0, "1000000000000001"},
    {1e15 + 0.25, 1, "1000000000000000.2"},  // its shortest text is ...000.2
    {1e13 + 0.125, 2, "10000000000000.13"},  // 15 digits end before the cents: the shortest text
    {99999999999.995, 2, "100000000000.00"},  // 15 digits reach the third decimal
    {9007199254740993.0, 2, "9007199254740992.00"},
    {1e22, 2, "10000000000000000000000.00"},
    {0.1, 20, "0.10000000000000000000"},      // the text's digits, not the binary ones
    {1.0 / 3.0, 16, "0.3333333333333333"},
    {1.0000000000000002, 15, "1.000000000000000"},
    {1.0000000000000002, 16, "1.0000000000000002"},
    {1e-300, 2, "0.00"},
    {5e-324, 2, "0.00"},
    {0.000049, 4, "0.0000"},
    {0.00005, 4, "0.0001"},
    {-0.004, 2, "0.00"},                // no "-" on a zero
    {1.1 - 1.105, 2, "0.00"},           // nor on a difference that comes to nothing
    {-0.00499999999999996, 2, "0.00"},  // nor on one read from its text, being a hair from a half
    {-0.0, 2, "0.00"},
    {-1e-300, 2, "0.00"},
    {-9999.0, 2, "-9999.00"},           // the missing value stays itself
    {-9999.0, 0, "-9999"},
    {1234567.891, 2, "1234567.89"},
    {-0.3, 0, "0"},
    {7.0, -3, "7"},                     // fewer than 0 places are 0
};

} // namespace

TEST(Rounding, TheTableOfFiguresThatTellTheRulesApart)
{
    for (const Case& c : kCases) {
        const QString text = rounding::Fixed(c.value, c.places);
        EXPECT_EQ(text.toStdString(), c.text) << c.value << " at " << c.places;
        const double rounded = rounding::Rounded(c.value, c.places);
        EXPECT_EQ(rounded, std::strtod(c.text, nullptr)) << c.value << " at " << c.places;
        EXPECT_FALSE(std::signbit(rounded) && rounded == 0.0) << c.value << ": a zero is +0.0";
    }
    // The text is the program's, whatever the desktop.
    for (const char* locale : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        testutil::ScopedLocale scoped{QLocale(QString::fromLatin1(locale))};
        EXPECT_EQ(rounding::Fixed(-1234.565, 2), "-1234.57") << locale;
    }
}

TEST(Rounding, WhatIsNotANumberComesBackAsItIs)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(rounding::Rounded(std::nan(""), 2)));
    EXPECT_EQ(rounding::Rounded(inf, 2), inf);
    EXPECT_EQ(rounding::Rounded(-inf, 0), -inf);
    EXPECT_EQ(rounding::Fixed(std::nan(""), 2), "nan");
    EXPECT_EQ(rounding::Fixed(-inf, 2), "-inf");
    EXPECT_EQ(rounding::Rounded(1.7976931348623157e308, 2), 1.7976931348623157e308);
}

// A figure kept as a float rounds as the decimal it was kept from: 16.05f, held as
// 16.0499992370605..., is 16.1 at one decimal; 116.04998f, which is no 116.05, is 116.0.
TEST(Rounding, AFloatIsTheDecimalItStandsFor)
{
    const struct {
        float value;
        double figure;
        const char* oneDecimal;
    } cases[] = {
        {16.05f, 16.05, "16.1"},       {0.35f, 0.35, "0.4"},        {-2.45f, -2.45, "-2.5"},
        {116.04998f, 116.04998, "116.0"}, {7.38f, 7.38, "7.4"},       {3e9f, 3e9, "3000000000.0"},
        {0.0f, 0.0, "0.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rounding::FloatFigure(c.value), c.figure) << c.value;
        EXPECT_EQ(rounding::Fixed(rounding::FloatFigure(c.value), 1), c.oneDecimal) << c.value;
    }
    EXPECT_EQ(rounding::Fixed(double(16.05f), 1), "16.0") << "the float widened is below the half";
    EXPECT_TRUE(std::isnan(rounding::FloatFigure(std::nanf(""))));
    EXPECT_EQ(rounding::FloatFigure(-std::numeric_limits<float>::infinity()), -std::numeric_limits<double>::infinity());
}

// Every float is its shortest decimal, held against the standard library's shortest
// scientific text over a sweep of bit patterns across every magnitude, both signs, the
// subnormals, the band from 3.36e7 to 8.8e12 (where a text without a format writes the
// float's whole integer, 123456792 for 123456790f) and the largest float.
TEST(Rounding, AFloatIsItsShortestDecimalAtEveryMagnitude)
{
    const struct {
        float value;
        double figure;
    } cases[] = {
        {123456790.0f, 123456790.0},  {93666549760.0f, 93666550000.0}, {-5.326468e10f, -53264680000.0},
        {3e9f, 3e9},                  {16.05f, 16.05},                 {std::numeric_limits<float>::max(), 3.4028235e38},
        {std::numeric_limits<float>::min(), 1.1754944e-38},         {std::numeric_limits<float>::denorm_min(), 1e-45},
        {16777216.0f, 16777216.0},    {1e10f, 1e10},                   {8.8e12f, 8.8e12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rounding::FloatFigure(c.value), c.figure) << c.value;
    EXPECT_EQ(rounding::Fixed(rounding::FloatFigure(93666549760.0f), 2), "93666550000.00");
    EXPECT_TRUE(std::signbit(rounding::FloatFigure(-0.0f)));

    std::vector<uint32_t> patterns;
    // A prime stride over all 2^32 patterns, and every pattern of a few runs.
    for (uint64_t bits = 12345; bits < (uint64_t(1) << 32); bits += 4093)
        patterns.push_back(uint32_t(bits));
    auto run = [&](float from, uint32_t count) {
        uint32_t bits = 0;
        std::memcpy(&bits, &from, sizeof bits);
        for (uint32_t i = 0; i < count; ++i) {
            patterns.push_back(bits + i);
            patterns.push_back((bits + i) | 0x80000000u);
        }
    };
    run(std::numeric_limits<float>::denorm_min(), 20000);
    run(std::numeric_limits<float>::min() / 2, 20000);  // the subnormals' top and the first normals
    run(3.36e7f, 20000);
    run(1e9f, 20000);
    run(8.79e12f, 20000);
    run(std::numeric_limits<float>::max() / 1.001f, 12000);
    run(9.9999e-5f, 20000);

    int checked = 0, inBand = 0;
    for (uint32_t bits : patterns) {
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value) || value == 0.0f)
            continue;
        char text[48];
        const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
        // Its digits without the point or trailing zeros, and the power of ten of the last.
        uint64_t digits = 0;
        int count = 0;
        const char* e = std::find(static_cast<const char*>(text), end, 'e');
        for (const char* c = text; c != e; ++c)
            if (*c >= '0' && *c <= '9') {
                digits = digits * 10 + uint64_t(*c - '0');
                ++count;
            }
        int exponent = 0;
        std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
        exponent -= count - 1;
        for (; digits % 10 == 0; digits /= 10)
            ++exponent;
        double figure = 0;
        std::from_chars(text, end, figure);

        const rounding::Decimal d = rounding::FloatDecimal(value);
        ASSERT_EQ(d.digits, digits) << text;
        ASSERT_EQ(d.exponent, exponent) << text;
        ASSERT_EQ(d.negative, value < 0) << text;
        ASSERT_EQ(rounding::FloatFigure(value), figure) << text;
        // Its own text reads back as the float.
        char own[48];
        char* o = std::to_chars(own, own + sizeof own, d.digits).ptr;
        *o++ = 'e';
        o = std::to_chars(o, own + sizeof own, d.exponent).ptr;
        float back = 0;
        std::from_chars(own, o, back);
        ASSERT_EQ(back, std::fabs(value)) << text;
        ++checked;
        inBand += std::fabs(value) >= 3.36e7f && std::fabs(value) <= 8.8e12f;
    }
    EXPECT_GT(checked, 1200000);
    EXPECT_GT(inBand, 100000);
}

// Whole units of the last place, as totals count cents: only while a double holds them all.
TEST(Rounding, UnitsOfTheLastPlace)
{
    const struct {
        double value;
        int places;
        bool counted;
        int64_t units;
    } cases[] = {
        {634.125, 2, true, 63413},       {-1.005, 2, true, -101},
        {0.1, 2, true, 10},              {-0.004, 2, true, 0},
        {1e15 + 0.5, 0, true, int64_t(1e15) + 1},
        {70368744177664.25, 2, true, 7036874417766425},
        {90071992547409.92, 2, false, 0},  // 2^53 cents
        {1e15, 2, false, 0},             // 1e17 cents: past 2^53
        {1e300, 2, false, 0},
        {std::nan(""), 2, false, 0},
        {-HUGE_VAL, 2, false, 0},
    };
    for (const auto& c : cases) {
        int64_t units = 0;
        EXPECT_EQ(rounding::Units(c.value, c.places, units), c.counted) << c.value;
        if (c.counted) {
            EXPECT_EQ(units, c.units) << c.value;
        }
    }
}

// Values of every kind a portfolio meets, and those just beside the halves where a shortcut
// would go wrong, rounded as the independent working rounds them, to the last bit.
TEST(Rounding, AgreesWithAnIndependentWorkingOverGeneratedValues)
{
    std::mt19937_64 random(20260417);
    std::uniform_int_distribution<int64_t> cents(-100000000, 100000000);
    std::uniform_int_distribution<int> places(0, 6);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values;
    for (int i = 0; i < 5000; ++i) {
        const int64_t c = cents(random);
        // Halves of a cent and of a tenth of one, as typed and as multiplied out.
        values.push_back(double(c) / 1000.0);
        values.push_back((double(c) + 0.5) / 100.0);
        values.push_back(double(c % 100000) / 100.0 * (double(c % 1000) / 8.0));
        values.push_back(double(c % 10000) / 1000.0 * (double(c % 997) / 100.0));
        // A half of a cent and the doubles on either side of it.
        char tie[32];
        std::snprintf(tie, sizeof tie, "%s%lld.%02lld5", c < 0 ? "-" : "", std::llabs(c) / 100, std::llabs(c) % 100);
        double up = std::strtod(tie, nullptr), down = up;
        values.push_back(up);
        // Within a few units of the 15th digit of it, where the 15-digit reading decides.
        for (int k = 1; k < 10; ++k) {
            values.push_back(up * (1.0 + k * 1e-15));
            values.push_back(up * (1.0 - k * 1e-15));
        }
        for (int k = 0; k < 3; ++k) {
            up = std::nextafter(up, HUGE_VAL);
            down = std::nextafter(down, -HUGE_VAL);
            values.push_back(up);
            values.push_back(down);
        }
        // Any magnitude.
        values.push_back(std::ldexp(unit(random) - 0.5, int(random() % 120) - 60));
    }
    int checked = 0;
    for (double v : values) {
        const int p = places(random);
        for (int at : {p, 2}) {
            const std::string expected = Reference(v, at);
            ASSERT_EQ(rounding::Fixed(v, at).toStdString(), expected) << std::hexfloat << v << " at " << at;
            ASSERT_EQ(rounding::Rounded(v, at), std::strtod(expected.c_str(), nullptr)) << std::hexfloat << v << " at " << at;
            int64_t units = 0;
            std::string digits = expected;
            digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
            if (digits.size() < 16) {
                ASSERT_TRUE(rounding::Units(v, at, units)) << std::hexfloat << v << " at " << at;
                ASSERT_EQ(units, std::stoll(digits)) << std::hexfloat << v << " at " << at;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 100000);
}

} // namespace rounding_test
