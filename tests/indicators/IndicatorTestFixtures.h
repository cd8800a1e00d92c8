/*
 * Builds short price series in memory, puts them into a CTechDoc and compares calculated series
 * with expected ones. A Prices value comes from Base, Flat or Long and passes through Load into
 * the document; what a calculation returns then goes to SeriesNear, which uses Show for its
 * failure text. M marks a missing value on both sides of that comparison.
 */
#pragma once
// Small price fixtures for the indicator tests and a comparison that reads missing values.
#include "chart/core/CTechDoc.h"
#include "platform/core/Missing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace indicatortest {

using Series = std::vector<double>;
constexpr double M = MISSING_DOUBLE;

// An empty vector means that the series is not supplied. Load fills such a series at the length of
// close, so close sets the number of bars.
struct Prices {
    Series open, high, low, close, volume, second;
    std::vector<uint8_t> flags;
};

// Twelve bars of a rising, zig-zagging market (hand-checked values refer to it).
inline Prices Base()
{
    Prices p;
    p.close = {10, 11, 12, 11, 13, 14, 13, 15, 16, 15, 17, 18};
    // Each close is the midpoint of its bar except on bar 3, where 11 lies below (12.5 + 10) / 2 =
    // 11.25.
    p.high = {11, 12, 13, 12.5, 14, 15, 14, 16, 17, 16, 18, 19};
    p.low = {9, 10, 11, 10, 12, 13, 12, 14, 15, 14, 16, 17};
    p.open = {9.5, 10, 11, 12, 11, 13, 14, 13, 15, 16, 15, 17};
    p.volume = {100, 200, 150, 300, 250, 100, 400, 200, 300, 150, 250, 350};
    return p;
}

// Every price the same on every bar.
inline Prices Flat(size_t count = 12)
{
    Prices p;
    // High equals low and no bar changes, so ranges and price differences are all zero.
    p.open = p.high = p.low = p.close = Series(count, 5.0);
    p.volume = Series(count, 100.0);
    return p;
}

// A longer market with waves, for warm-up lengths.
inline Prices Long(size_t count = 80)
{
    Prices p;
    for (size_t i = 0; i < count; ++i) {
        const double c = 50.0 + 10.0 * std::sin(double(i) / 5.0) + double(i % 7) * 0.3;
        p.close.push_back(c);
        p.high.push_back(c + 1.0 + double(i % 3) * 0.2);
        p.low.push_back(c - 1.0 - double(i % 4) * 0.2);
        // The open is the previous close and may lie outside its own bar: bar 1 opens at 50 with a
        // low near 51.09.
        p.open.push_back(i == 0 ? c - 0.5 : p.close[i - 1]);
        p.volume.push_back(1000.0 + double((i * 37) % 500));
        p.second.push_back(c * 0.5 + double(i % 5));
    }
    return p;
}

inline void Load(CTechDoc& doc, const Prices& p)
{
    const size_t n = p.close.size();
    doc.m_pClose = p.close;
    // Only empty series are filled; a supplied one keeps its own length, even if that differs from
    // close.
    doc.m_pOpen = p.open.empty() ? Series(n, M) : p.open;
    doc.m_pHigh = p.high.empty() ? Series(n, M) : p.high;
    doc.m_pLow = p.low.empty() ? Series(n, M) : p.low;
    doc.m_pVolume = p.volume.empty() ? Series(n, M) : p.volume;
    doc.m_pSecondClose = p.second.empty() ? Series(n, M) : p.second;
    doc.m_pFlags = p.flags.empty() ? std::vector<uint8_t>(n, 0) : p.flags;
    doc.m_pSplit = Series(n, M);
    doc.m_pDates.assign(n, 0);
}

inline std::string Show(const Series& s)
{
    std::string out = "{";
    for (size_t i = 0; i < s.size(); ++i) {
        if (i)
            out += ", ";
        out += s[i] == M ? "M" : std::to_string(s[i]);
    }
    return out + "}";
}

inline ::testing::AssertionResult SeriesNear(const Series& actual, const Series& expected, double tolerance = 1e-7)
{
    // Must come first, since the loop indexes both series by the length of actual.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "length " << actual.size() << " != " << expected.size() << "\n  actual   "
                                             << Show(actual) << "\n  expected " << Show(expected);
    for (size_t i = 0; i < actual.size(); ++i) {
        // Missing matches only missing. For numbers the tolerance is absolute up to 1 and relative
        // above: 1e-8 allows 1e-5 at 1000. A NaN result fails either way.
        const bool same = expected[i] == M ? actual[i] == M
                                            : actual[i] != M && std::fabs(actual[i] - expected[i]) <= tolerance * std::max(1.0, std::fabs(expected[i]));
        if (!same)
            return ::testing::AssertionFailure() << "bar " << i << "\n  actual   " << Show(actual) << "\n  expected " << Show(expected);
    }
    return ::testing::AssertionSuccess();
}

} // namespace indicatortest
