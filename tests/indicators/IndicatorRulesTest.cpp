// The missing-value, flat-window and zero-divisor rules where a method once broke them,
// and the running sums and rolling extremes checked against windows summed afresh.
#include "indicators/core/CIndicatorCalculator.h"
#include "tests/indicators/IndicatorTestFixtures.h"

#include <cmath>
#include <functional>

namespace indicator_rules_test {

using namespace indicatortest;

namespace {

using Call = std::function<Series*(CIndicatorCalculator&, CTechDoc&)>;

// Checks indicator results by rule rather than against stored figures: what must have no value,
// what must have one, and what the same window gives when summed afresh. A test shapes a Prices
// set, then hands it with a small lambda to Calculate, which loads it into a fresh document and
// runs the calculator on that. The parameterised suites keep their cases in tables, so a new case
// is a new row with its lambda. M marks a missing value on both sides, in the prices fed in and in
// the series that come out.
Series Calculate(const Prices& p, const Call& call)
{
    CTechDoc doc;
    Load(doc, p);
    CIndicatorCalculator calculator(&doc);
    // The series is copied out here, before the document and the calculator that worked on it are
    // destroyed at the end of the function.
    return *call(calculator, doc);
}

// Every series of the prices without bar `gap`.
Prices Without(const Prices& p, size_t gap)
{
    Prices out = p;
    // The bar goes from all six series so that the remaining bars still line up by index. Each
    // series must hold more than `gap` bars, since erasing at or past the end is undefined.
    for (Series* s : {&out.open, &out.high, &out.low, &out.close, &out.volume, &out.second})
        s->erase(s->begin() + long(gap));
    return out;
}

// --- a window or seed holding a missing input --------------------------------------

struct GapCase {
    const char* name;
    Call call;
    std::function<void(Prices&)> makeGap;
    std::vector<size_t> missingBars;  // bars that must have no value
    // With 20 periods and bar 30 missing, the windows ending at bars 30 to 49 hold the gap; the
    // one ending at 50 covers bars 31 to 50 and is whole.
    size_t firstBarAfter;             // the first bar whose window is whole again
};

// GoogleTest finds this overload by its name and prints the case's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

class MissingInput : public ::testing::TestWithParam<GapCase> {};

TEST_P(MissingInput, LeavesEveryWindowHoldingItWithoutAValue)
{
    const GapCase& c = GetParam();
    Prices p = Long();
    c.makeGap(p);
    const Series r = Calculate(p, c.call);
    for (size_t bar : c.missingBars)
        EXPECT_EQ(r[bar], M) << "bar " << bar << " " << Show(r);
    EXPECT_NE(r[c.firstBarAfter], M) << Show(r);
}

// The Klinger rows expect a value again at bar 31, directly after the gap, because that indicator
// carries a running state instead of refilling a window. The RSI and money flow rows have to wait
// until the gap has left their window.
INSTANTIATE_TEST_SUITE_P(
    Rules, MissingInput,
    ::testing::Values(
        // Close 5 missing: the changes 5 and 6 are unknown, so the seed is changes 7 .. 20.
        GapCase{"RsiSeed", [](auto& c, auto&) { return c.CalcRSI(14); }, [](Prices& p) { p.close[5] = M; },
                {14, 15, 19}, 20},
        GapCase{"ChaikinMoneyFlowVolume", [](auto& c, auto&) { return c.CalcChaikinMoneyFlow(20); },
                [](Prices& p) { p.volume[30] = M; }, {30, 40, 49}, 50},
        GapCase{"ChaikinMoneyFlowPrice", [](auto& c, auto&) { return c.CalcChaikinMoneyFlow(20); },
                [](Prices& p) { p.low[30] = M; }, {30, 49}, 50},
        GapCase{"KlingerVolume", [](auto& c, auto&) { return c.CalcKlingerOscillator(); },
                [](Prices& p) { p.volume[30] = M; }, {30}, 31},
        GapCase{"KlingerHigh", [](auto& c, auto&) { return c.CalcKlingerOscillator(); },
                [](Prices& p) { p.high[30] = M; }, {30}, 31}),
    [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

TEST(MissingInput, KlingerCarriesItsStateOverABarItCannotRead)
{
    // A bar that cannot be read is as if it were not there: the averages and the trend
    // carry over it, and no zero force enters them.
    constexpr size_t kGap = 30;
    Prices gapped = Long();
    gapped.volume[kGap] = M;
    const Series r = Calculate(gapped, [](auto& c, auto&) { return c.CalcKlingerOscillator(); });
    const Series expected = Calculate(Without(Long(), kGap), [](auto& c, auto&) { return c.CalcKlingerOscillator(); });
    // Bar i of the gapped run is compared with bar i - 1 of the run that lacks the bar, since
    // removing bar 30 moves the later bars down by one. The tolerance is relative for large values
    // and does not shrink below 1e-9 for values near zero.
    for (size_t i = kGap + 1; i < r.size(); ++i)
        EXPECT_NEAR(r[i], expected[i - 1], 1e-9 * std::max(1.0, std::fabs(expected[i - 1]))) << i;
}

// --- flat windows ----------------------------------------------------------------------

struct FlatCase {
    const char* name;
    Call call;
};

void PrintTo(const FlatCase& c, std::ostream* os) { *os << c.name; }

class FlatWindow : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatWindow, HasNoValueAtAnyPriceLevel)
{
    // 3.3 and 0.1 have no exact binary form: summing them leaves rounding noise of about
    // 1e-15, which is not movement.
    for (double level : {3.3, 0.1, 1234.5678, 5.0}) {
        Prices p = Flat(60);
        // Open, high, low and close all take the same level, so a bar has no range of its own and
        // does not move from the bar before.
        for (Series* s : {&p.open, &p.high, &p.low, &p.close})
            *s = Series(60, level);
        const Series r = Calculate(p, GetParam().call);
        EXPECT_EQ(r.back(), M) << level << " " << r.back();
    }
}

// The counterpart of the flat rule: a cut-off for rounding noise must not swallow a move of one
// hundredth at a price of 100.
TEST_P(FlatWindow, StillMovesOnTheSmallestRealMove)
{
    Prices p = Long(60);
    for (size_t i = 0; i < 60; ++i) {
        // Closes alternate between 100.00 and 100.01. Bar 59, the last one, closes at 100.01 with
        // a high of 100.03 (59 % 3 = 2) and a low of 99.98 (59 % 4 = 3).
        const double c = i % 2 ? 100.01 : 100.0;
        p.close[i] = p.open[i] = c;
        p.high[i] = c + 0.01 * double(i % 3);
        p.low[i] = c - 0.01 * double(i % 4);
    }
    EXPECT_NE(Calculate(p, GetParam().call).back(), M);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FlatWindow,
    ::testing::Values(FlatCase{"BollingerUpper", [](auto& c, auto& d) { return c.CalcBollingerBandUpper(&d.m_pClose, 20, MaSimple, 2.0); }},
                      FlatCase{"BollingerLower", [](auto& c, auto& d) { return c.CalcBollingerBandLower(&d.m_pClose, 20, MaSimple, 2.0); }},
                      FlatCase{"StandardDeviation", [](auto& c, auto& d) { return c.CalcStandardDeviation(&d.m_pClose, 20); }},
                      FlatCase{"CommodityChannelIndex", [](auto& c, auto&) { return c.CalcCommodityChannelIndex(20); }},
                      FlatCase{"StandardError", [](auto& c, auto& d) { return c.CalcStandardError(&d.m_pClose, 20); }},
                      FlatCase{"StandardErrorBand", [](auto& c, auto& d) { return c.CalcStandardErrorBandUpper(&d.m_pClose, 20, 2.0); }},
                      FlatCase{"RSquare", [](auto& c, auto& d) { return c.CalcRSquare(&d.m_pClose, 20); }}),
    [](const ::testing::TestParamInfo<FlatCase>& info) { return std::string(info.param.name); });

TEST(FlatWindow, AWindowThatBecomesFlatAfterMovingHasNoValue)
{
    // Running sums must forget the moves that left the window.
    Prices p = Long(120);
    for (size_t i = 70; i < 120; ++i)
        p.close[i] = 3.3;
    const Series sd = Calculate(p, [](auto& c, auto& d) { return c.CalcStandardDeviation(&d.m_pClose, 20); });
    const Series r2 = Calculate(p, [](auto& c, auto& d) { return c.CalcRSquare(&d.m_pClose, 20); });
    const Series se = Calculate(p, [](auto& c, auto& d) { return c.CalcStandardError(&d.m_pClose, 20); });
    // Bar 89 ends the first 20-bar window made up wholly of 3.3, bars 70 to 89. The window ending
    // at bar 88 still holds bar 69, which is why a value is expected there.
    for (size_t i = 89; i < 120; ++i) {
        EXPECT_EQ(sd[i], M) << i;
        EXPECT_EQ(r2[i], M) << i;
        EXPECT_EQ(se[i], M) << i;
    }
    EXPECT_NE(sd[88], M);
}

// --- money flow and zero divisors ------------------------------------------------------

TEST(MoneyFlowIndex, AllInIs100AllOutIs0AndNoFlowHasNoValue)
{
    struct Case {
        const char* name;
        double step;  // change of every price from one bar to the next
        double expected;
    };
    // High and low lie one either side of the close, so the typical price moves exactly as the
    // close does: steadily up, steadily down or not at all.
    for (const Case& c : {Case{"rising", 0.5, 100.0}, Case{"falling", -0.5, 0.0}, Case{"flat", 0.0, M}}) {
        Prices p = Flat(20);
        for (size_t i = 0; i < 20; ++i) {
            p.close[i] = 50.0 + c.step * double(i);
            p.high[i] = p.close[i] + 1.0;
            p.low[i] = p.close[i] - 1.0;
        }
        const Series r = Calculate(p, [](auto& calc, auto&) { return calc.CalcMoneyFlowIndex(5); });
        // Bar 5 is the first with five changes behind it, from bar 1 to bar 5; bar 19 is the last
        // of the series.
        EXPECT_TRUE(SeriesNear({r[5], r[19]}, {c.expected, c.expected})) << c.name << " " << Show(r);
    }
}

TEST(ZeroDivisor, SwingIndexHasNoValueWhereItsDivisorIsZero)
{
    // The range is the largest move and the previous bar fell by four times a quarter of it:
    // R = (H - L) + (C' - O') / 4 = 1 - 1 = 0.
    Prices p;
    // Bar 1 has a range of 10.5 - 9.5 = 1 and a previous bar of 10 - 14 = -4. These figures are
    // exact in binary, so the divisor is exactly zero and not merely small.
    p.open = {14, 10, 10};
    p.close = {10, 10.2, 10.6};
    p.high = {14.5, 10.5, 10.8};
    p.low = {9.8, 9.5, 10.1};
    p.volume = {1, 1, 1};
    const Series swing = Calculate(p, [](auto& c, auto&) { return c.CalcSwingIndex(3.0); });
    EXPECT_EQ(swing[1], M);
    // Bar 2 shows that the gap is confined to its bar: its divisor is 0.7 + 0.2 / 4 = 0.75.
    EXPECT_NE(swing[2], M);
}

TEST(ZeroDivisor, MassIndexHasNoValueWhileTheDoubleAverageIsZero)
{
    Prices p = Long(60);
    for (size_t i = 0; i < 30; ++i)
        p.high[i] = p.low[i] = p.close[i];  // no range at all: both averages are 0
    const Series r = Calculate(p, [](auto& c, auto&) { return c.CalcMassIndex(5); });
    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ(r[i], M) << i;
    // Ten bars after the ranges return the averages are above zero again, so the sum of ratios
    // must have recovered.
    EXPECT_NE(r[40], M);
    EXPECT_EQ(Calculate(Flat(60), [](auto& c, auto&) { return c.CalcMassIndex(25); }).back(), M);
}

TEST(DynamicMomentum, AStillBarAfterWildOnesUsesTheLongestLookBack)
{
    // Bars 0-29 swing between 1,000 and 1,000,000; bars 30-34 move by 1e-13. At bar 34 the
    // volatility ratio is about 1e-19, so 14 / ratio is far beyond any integer.
    Series c;
    // Even bars close at 1,000 and odd ones at 1,000,000. The still stretch then alternates around
    // 15, where a double can still hold a step of 1e-13.
    for (int i = 0; i < 30; ++i)
        c.push_back(i % 2 ? 1e6 : 1000.0);
    for (int i = 30; i < 35; ++i)
        c.push_back(i % 2 ? 15.0 + 1e-13 : 15.0);
    Prices p;
    p.close = c;
    const Series r = Calculate(p, [](auto& calc, auto&) { return calc.CalcDynamicMomentumIndex(); });
    double up = 0.0, down = 0.0;
    // The longest look-back is 30 changes, so the hand-made sum runs from change 5 to change 34
    // and takes in the wild bars. A shorter look-back would give a different ratio of ups to
    // downs.
    for (int k = 34 - 30 + 1; k <= 34; ++k) {
        const double d = c[size_t(k)] - c[size_t(k - 1)];
        (d > 0 ? up : down) += std::fabs(d);
    }
    EXPECT_NEAR(r[34], 100.0 * (up / down) / (up / down + 1.0), 1e-9);
}

// --- running sums against windows summed afresh --------------------------------------

// A long random-walk market around a high price level, where sums of squares lose digits.
Prices Walk(size_t count, double level)
{
    Prices p;
    // The fixed seed makes the walk the same on each run. Unsigned arithmetic wraps by definition,
    // so the overflow in the generator is well defined.
    unsigned state = 12345u;
    auto unit = [&] {
        state = state * 1103515245u + 12345u;
        // Bits 8 to 23 are used because the lowest bits of such a generator repeat after a few
        // steps. The result lies between 0 and 1, both included.
        return double((state >> 8) & 0xFFFF) / 65535.0;
    };
    double c = level;
    for (size_t i = 0; i < count; ++i) {
        const double o = c;
        // A bar moves by at most one percent either way: 0.02 * (0 - 0.5) = -0.01 up to 0.02 * (1
        // - 0.5) = 0.01.
        c *= 1.0 + 0.02 * (unit() - 0.5);
        p.open.push_back(o);
        p.close.push_back(c);
        p.high.push_back(std::max(o, c) * (1.0 + 0.01 * unit()));
        p.low.push_back(std::min(o, c) * (1.0 - 0.01 * unit()));
        p.volume.push_back(1000.0 + std::floor(90000.0 * unit()));
        p.second.push_back(o * (0.5 + 0.01 * unit()));
    }
    // Needs more than 700 bars. Only the close is missing; the high, the low and the second series
    // stay whole at that bar.
    p.close[700] = M;  // a gap the running sums must step over
    return p;
}

// Both ends are included, and the window must hold no missing value, so callers ask WindowKnown
// first.
double Mean(const Series& x, size_t first, size_t last)
{
    double s = 0.0;
    for (size_t j = first; j <= last; ++j)
        s += x[j];
    return s / double(last - first + 1);
}

bool WindowKnown(const Series& x, size_t first, size_t last)
{
    for (size_t j = first; j <= last; ++j)
        if (x[j] == M)
            return false;
    return true;
}

TEST(RunningSums, EqualWindowsSummedAfreshWithinOneBillionth)
{
    for (double level : {25.0, 48000.0}) {
        const Prices p = Walk(3000, level);
        const Series& x = p.close;
        for (int n : {2, 20, 200}) {
            CTechDoc doc;
            Load(doc, p);
            CIndicatorCalculator calc(&doc);
            const Series sma = *calc.CalcMovingAverage(&doc.m_pClose, n, MaSimple);
            const Series wma = *calc.CalcMovingAverage(&doc.m_pClose, n, MaWeighted);
            const Series sd = *calc.CalcStandardDeviation(&doc.m_pClose, n);
            const Series tsf = *calc.CalcTimeSeriesForecast(&doc.m_pClose, n);
            const Series upper = *calc.CalcProjectionBandUpper(n);
            // The standard error divides by n - 2, which is zero for two bars, so n = 2 gets a
            // filler series that is not compared.
            const Series se = n > 2 ? *calc.CalcStandardError(&doc.m_pClose, n) : Series(x.size(), M);
            const Series corr = *calc.CalcCorrelation(&doc.m_pClose, n, 0, 0);
            for (size_t i = size_t(n); i < x.size(); ++i) {
                const size_t first = i + 1 - size_t(n);
                // With n = 20 the missing close at bar 700 makes the windows ending at bars 700 to
                // 719 unknown. From bar 720 on the running sums must agree with the fresh ones
                // again.
                if (!WindowKnown(x, first, i)) {
                    EXPECT_EQ(sma[i], M);
                    EXPECT_EQ(corr[i], M);
                    continue;
                }
                const double mean = Mean(x, first, i);
                const double meanB = Mean(p.second, first, i);
                double weighted = 0.0, var = 0.0, sxy = 0.0, sxx = 0.0, high = p.high[first];
                double sab = 0.0, sbb = 0.0;
                for (size_t j = first; j <= i; ++j) {
                    sab += (x[j] - mean) * (p.second[j] - meanB);
                    sbb += (p.second[j] - meanB) * (p.second[j] - meanB);
                    weighted += double(j - first + 1) * x[j];
                    var += (x[j] - mean) * (x[j] - mean);
                    // Distances are taken from the middle of the window, where the fitted line
                    // passes through the mean. For bars 10 to 13 the middle is 11.5 and dx runs
                    // from -1.5 to 1.5.
                    const double dx = double(j) - (double(first) + double(i)) / 2.0;
                    sxy += dx * (x[j] - mean);
                    sxx += dx * dx;
                    high = std::max(high, p.high[j]);
                }
                const double slope = sxy / sxx;
                double residual = 0.0;
                for (size_t j = first; j <= i; ++j) {
                    const double f = mean + slope * (double(j) - (double(first) + double(i)) / 2.0);
                    residual += (x[j] - f) * (x[j] - f);
                }
                const double tol = 1e-9;
                // ASSERT ends the test at the first mismatch, so one wrong running sum does not
                // repeat itself over thousands of bars.
                ASSERT_NEAR(sma[i], mean, tol * mean) << n << " " << i;
                // The weights run from 1 for the oldest bar to n for the newest and add up to n(n
                // + 1) / 2, which is 210 for n = 20.
                ASSERT_NEAR(wma[i], weighted / (n * (n + 1.0) / 2.0), tol * mean) << n << " " << i;
                ASSERT_NEAR(sd[i], std::sqrt(var / n), tol * std::sqrt(var / n)) << n << " " << i;
                // The forecast is the fitted line read one bar past the window. For n = 20 that is
                // 10.5 bars from the middle.
                ASSERT_NEAR(tsf[i], mean + slope * (double(i + 1) - (double(first) + double(i)) / 2.0), tol * mean) << n << " " << i;
                // A maximum picks one of the inputs instead of computing a new figure, so it is
                // compared for equality.
                ASSERT_EQ(upper[i], high) << n << " " << i;
                ASSERT_NEAR(corr[i], sab / (std::sqrt(var) * std::sqrt(sbb)), tol) << n << " " << i;
                if (n > 2) {
                    ASSERT_NEAR(se[i], std::sqrt(residual / (n - 2)), tol * std::sqrt(residual / (n - 2))) << n << " " << i;
                }
            }
        }
    }
}

} // namespace

} // namespace indicator_rules_test
