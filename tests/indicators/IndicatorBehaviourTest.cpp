// Warm-up, flat-market and missing-value behaviour of every calculation, as one table.
#include "indicators/core/CIndicatorCalculator.h"
#include "tests/indicators/IndicatorTestFixtures.h"

#include <cmath>
#include <functional>
#include <limits>

namespace indicator_behaviour_test {

using namespace indicatortest;

namespace {

using Call = std::function<Series*(CIndicatorCalculator&, CTechDoc&)>;
// Runs each calculation in one table through three markets: a long one, a flat one and one with
// missing values. A row holds the call and what is expected of it, and the tests loop over the
// rows, loading a fresh document and building a calculator on it for each. M marks a bar without a
// value, both in the prices going in and in the series coming out. NaN in a row's flat value
// leaves that row out of the flat test, as for a result that is not pinned down.
constexpr double kUnchecked = std::numeric_limits<double>::quiet_NaN();

// One row serves all three tests, so a new calculation is covered by adding a row and nothing
// else. Rows are filled in by position, which makes the order of the fields part of the table's
// format. Bars are counted from 0: an average over 10 bars has its first value at bar 9.
struct BehaviourCase {
    const char* name;
    Call call;
    int firstBar;       // first bar with a value on the 80-bar market
    double flatLast;    // value of the last bar when every price is the same (M: none)
    bool missingAtGap;  // the bar whose close is missing has no value
};

// The table is built on the first call and shared from then on. The tests get a constant
// reference, so none of them can change a row for the next.
const std::vector<BehaviourCase>& BehaviourCases()
{
    // The first bar follows from how far back a formula looks. A simple average of 10 needs bars 0
    // to 9, while a rate of change over 10 needs the close ten bars earlier and starts at bar 10.
    // Steps built on each other add up: DX 14 starts at 14, ADX at 28 and ADXR at 42. With two
    // averages the longer one decides, so price oscillator 10/30 starts at 29. Exponential
    // averages have a value from bar 0. In a flat market, M is expected where the formula is left
    // without a result, as for stochastic %K, whose high-low range is zero.
    static const std::vector<BehaviourCase> cases = {
        {"EMA 10", [](auto& c, auto& d) { return c.CalcMovingAverage(&d.m_pClose, 10, MaExponential); }, 0, 5, false},
        {"SMA 10", [](auto& c, auto& d) { return c.CalcMovingAverage(&d.m_pClose, 10, MaSimple); }, 9, 5, true},
        {"triangular 10", [](auto& c, auto& d) { return c.CalcMovingAverage(&d.m_pClose, 10, MaTriangular); }, 9, 5, true},
        {"variable 10", [](auto& c, auto& d) { return c.CalcMovingAverage(&d.m_pClose, 10, MaVariable); }, 9, 5, true},
        {"weighted 10", [](auto& c, auto& d) { return c.CalcMovingAverage(&d.m_pClose, 10, MaWeighted); }, 9, 5, true},
        {"rate of change 10", [](auto& c, auto& d) { return c.CalcRateOfChange(&d.m_pClose, 10); }, 10, 0, true},
        {"standard deviation 10", [](auto& c, auto& d) { return c.CalcStandardDeviation(&d.m_pClose, 10); }, 10, M, true},
        {"standard error 10", [](auto& c, auto& d) { return c.CalcStandardError(&d.m_pClose, 10); }, 9, M, true},
        {"regression end 10", [](auto& c, auto& d) { return c.CalcRegressionOscillator(&d.m_pClose, 10, 0, 0); }, 9, 5, true},
        {"average true range 14", [](auto& c, auto&) { return c.CalcAverageTrueRange(14); }, 14, 0, false},
        {"+DI 14", [](auto& c, auto&) { return c.CalcPlusDI(14); }, 14, 0, false},
        {"-DI 14", [](auto& c, auto&) { return c.CalcMinusDI(14); }, 14, 0, false},
        {"DX 14", [](auto& c, auto&) { return c.CalcDX(14); }, 14, M, false},
        {"ADX 14", [](auto& c, auto&) { return c.CalcADX(14); }, 28, 0, false},
        {"ADXR 14", [](auto& c, auto&) { return c.CalcADXR(14); }, 42, 0, false},
        {"CSI 14", [](auto& c, auto&) { return c.CalcCommoditySelectionIndex(14, 50.0, 3000.0, 25.0); }, 42, 0, false},
        {"VHF 14", [](auto& c, auto&) { return c.CalcVerticalHorizontalFilter(14); }, 14, M, true},
        {"mass index 25", [](auto& c, auto&) { return c.CalcMassIndex(25); }, 24, M, false},
        {"momentum 10", [](auto& c, auto&) { return c.CalcMomentum(10); }, 10, 100, true},
        {"price ROC 10", [](auto& c, auto&) { return c.CalcPriceROC(10); }, 10, 0, true},
        {"RSI 14", [](auto& c, auto&) { return c.CalcRSI(14); }, 14, 100, true},
        {"RMI 20/5", [](auto& c, auto& d) { return c.CalcRelativeMomentumIndex(&d.m_pClose, 20, 5); }, 26, M, true},
        {"dynamic momentum", [](auto& c, auto&) { return c.CalcDynamicMomentumIndex(); }, 29, M, true},
        {"Chande 14", [](auto& c, auto& d) { return c.CalcChandeMomentum(&d.m_pClose, 14); }, 14, 0, true},
        {"RVI 14", [](auto& c, auto&) { return c.CalcRelativeVolatilityIndex(14); }, 22, M, true},
        {"stochastic %K 14", [](auto& c, auto&) { return c.CalcStochasticK(14); }, 13, M, true},
        {"SMI 5/3", [](auto& c, auto&) { return c.CalcStochasticMomentumIndex(5, 3); }, 2, M, false},
        {"William's %R 14", [](auto& c, auto&) { return c.CalcWilliamsPercentR(14); }, 13, M, true},
        {"ultimate 7/14/28", [](auto& c, auto&) { return c.CalcUltimateOscillator(7, 14, 28); }, 28, M, true},
        {"CCI 20", [](auto& c, auto&) { return c.CalcCommodityChannelIndex(20); }, 19, M, true},
        // Each bar is compared with the window ending 11 bars later: none for the last 11 bars.
        {"DPO 20", [](auto& c, auto&) { return c.CalcDetrendedPriceOscillator(20); }, 8, M, true},
        {"price oscillator 10/30 simple", [](auto& c, auto&) { return c.CalcPriceOscillator(10, 30, MaSimple); }, 29, 0, true},
        {"MACD", [](auto& c, auto&) { return c.CalcMACD(); }, 0, 0, true},
        {"TRIX 10", [](auto& c, auto&) { return c.CalcTRIX(10); }, 27, 0, false},
        {"DEMA 10", [](auto& c, auto& d) { return c.CalcDEMA(&d.m_pClose, 10); }, 17, 5, false},
        {"TEMA 10", [](auto& c, auto& d) { return c.CalcTEMA(&d.m_pClose, 10); }, 26, 5, false},
        {"QStick 10", [](auto& c, auto&) { return c.CalcQstick(10); }, 10, 0, true},
        {"swing index", [](auto& c, auto&) { return c.CalcSwingIndex(3.0); }, 1, 0, true},
        {"accumulation swing index", [](auto& c, auto&) { return c.CalcAccumulationSwingIndex(3.0); }, 1, 0, true},
        {"accumulation/distribution", [](auto& c, auto&) { return c.CalcAccumulationDistribution(); }, 0, 0, true},
        {"Chaikin oscillator", [](auto& c, auto&) { return c.CalcChaikinOscillator(); }, 0, 0, false},
        {"Chaikin money flow 20", [](auto& c, auto&) { return c.CalcChaikinMoneyFlow(20); }, 20, M, false},
        {"money flow index 14", [](auto& c, auto&) { return c.CalcMoneyFlowIndex(14); }, 14, M, true},
        {"on balance volume", [](auto& c, auto&) { return c.CalcOnBalanceVolume(); }, 0, 0, true},
        {"price volume trend", [](auto& c, auto&) { return c.CalcPriceVolumeTrend(); }, 0, 0, true},
        {"negative volume index", [](auto& c, auto&) { return c.CalcNegativeVolumeIndex(); }, 0, 1000, false},
        {"positive volume index", [](auto& c, auto&) { return c.CalcPositiveVolumeIndex(); }, 0, 1000, false},
        {"William's A/D", [](auto& c, auto&) { return c.CalcWilliamsAccumulationDistribution(); }, 1, 0, true},
        {"market facilitation", [](auto& c, auto&) { return c.CalcMarketFacilitationIndex(); }, 0, 0, false},
        {"volume ROC 10", [](auto& c, auto&) { return c.CalcVolumeROC(10); }, 10, 0, false},
        {"volume oscillator 5/10 simple", [](auto& c, auto&) { return c.CalcVolumeOscillator(5, 10, MaSimple); }, 9, 0, false},
        {"ease of movement 14 simple", [](auto& c, auto&) { return c.CalcEaseOfMovement(14, 1000.0, MaSimple); }, 14, M, false},
        {"ease of movement 14 exponential", [](auto& c, auto&) { return c.CalcEaseOfMovement(14, 1000.0, MaExponential); }, 1, M, false},
        {"demand index", [](auto& c, auto&) { return c.CalcDemandIndex(); }, 9, M, true},
        {"Klinger", [](auto& c, auto&) { return c.CalcKlingerOscillator(); }, 1, kUnchecked, false},
        {"Bollinger upper 20", [](auto& c, auto& d) { return c.CalcBollingerBandUpper(&d.m_pClose, 20, MaSimple, 2.0); }, 20, M, true},
        {"Bollinger lower 20", [](auto& c, auto& d) { return c.CalcBollingerBandLower(&d.m_pClose, 20, MaSimple, 2.0); }, 20, M, true},
        {"Keltner upper", [](auto& c, auto&) { return c.CalcKeltnerBandUpper(); }, 0, 5, false},
        {"Keltner lower", [](auto& c, auto&) { return c.CalcKeltnerBandLower(); }, 0, 5, false},
        {"STARC upper", [](auto& c, auto&) { return c.CalcStarcBandUpper(); }, 0, 5, false},
        {"STARC lower", [](auto& c, auto&) { return c.CalcStarcBandLower(); }, 0, 5, false},
        {"projection upper 14", [](auto& c, auto&) { return c.CalcProjectionBandUpper(14); }, 13, 5, false},
        {"projection lower 14", [](auto& c, auto&) { return c.CalcProjectionBandLower(14); }, 13, 5, false},
        {"projection oscillator 14", [](auto& c, auto&) { return c.CalcProjectionOscillator(14); }, 14, M, true},
        {"standard error upper 20", [](auto& c, auto& d) { return c.CalcStandardErrorBandUpper(&d.m_pClose, 20, 2.0); }, 20, M, true},
        {"standard error lower 20", [](auto& c, auto& d) { return c.CalcStandardErrorBandLower(&d.m_pClose, 20, 2.0); }, 20, M, true},
        {"Chaikin volatility 10/10", [](auto& c, auto&) { return c.CalcChaikinVolatility(10, 10); }, 10, M, false},
        {"r-square 10", [](auto& c, auto& d) { return c.CalcRSquare(&d.m_pClose, 10); }, 9, M, true},
        {"time series forecast 10", [](auto& c, auto& d) { return c.CalcTimeSeriesForecast(&d.m_pClose, 10); }, 10, 5, true},
        {"forecast oscillator 10", [](auto& c, auto& d) { return c.CalcForecastOscillator(&d.m_pClose, 10); }, 11, 0, true},
        {"correlation 10", [](auto& c, auto& d) { return c.CalcCorrelation(&d.m_pClose, 10, 0, 0); }, 9, M, true},
        {"runs test 10", [](auto& c, auto&) { return c.CalcRunsTest(10); }, 10, -5.249500157957607, true},
        {"random walk index 10", [](auto& c, auto&) { return c.CalcRandomWalkIndex(10); }, 9, -4.024922359499621, true},
        {"von Neumann 10", [](auto& c, auto&) { return c.CalcVonNeumannRatio(10); }, 9, M, true},
        {"median price", [](auto& c, auto&) { return c.CalcMedianPrice(); }, 0, 5, false},
        {"typical price", [](auto& c, auto&) { return c.CalcTypicalPrice(); }, 0, 5, true},
        {"weighted close", [](auto& c, auto&) { return c.CalcWeightedClose(); }, 0, 5, true},
        {"spread", [](auto& c, auto&) { return c.CalcSpread(); }, 0, 0, true},
        {"relative strength comparison", [](auto& c, auto&) { return c.CalcRelativeStrengthComparison(); }, 0, 100, true},
        {"price performance", [](auto& c, auto&) { return c.CalcPricePerformance(); }, 0, 100, false},
    };
    return cases;
}

// A series without a single value gives -1. No row expects that, so a calculation that returns
// nothing but M fails the warm-up test.
int FirstValue(const Series& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != M)
            return int(i);
    }
    return -1;
}

// Missing bars are skipped, since the marker would otherwise be the largest number in nearly any
// series. A series without values gives 0.
double Largest(const Series& s)
{
    double largest = 0.0;
    for (double v : s) {
        if (v != M)
            largest = std::max(largest, std::fabs(v));
    }
    return largest;
}

} // namespace

// Both directions matter here: a value too early means that a partial window was used, and one too
// late means that usable bars were thrown away. The failure text includes the whole series, so the
// shift can be read off directly.
TEST(IndicatorBehaviour, WarmUpEndsAtTheFirstBarWithAFullLookBack)
{
    for (const BehaviourCase& c : BehaviourCases()) {
        // The document and the calculator are made anew for each row, so a row cannot depend on
        // series left behind by the one before it.
        CTechDoc doc;
        Load(doc, Long());
        CIndicatorCalculator calculator(&doc);
        // The call returns a pointer, and the series is copied for the checks. It must be as long
        // as the closes, with warm-up bars present as M, because position i has to mean bar i.
        const Series result = *c.call(calculator, doc);
        EXPECT_EQ(result.size(), doc.m_pClose.size()) << c.name;
        EXPECT_EQ(FirstValue(result), c.firstBar) << c.name << " " << Show(result);
    }
}

// Equal prices take away ranges, changes and deviations, so this is where a division by zero would
// show. The rows state for each calculation whether it then gives a neutral number or none: RSI
// gives 100, CCI gives M.
TEST(IndicatorBehaviour, FlatMarket)
{
    for (const BehaviourCase& c : BehaviourCases()) {
        // NaN is not equal even to itself, so the marker can be recognised by isnan only.
        if (std::isnan(c.flatLast))
            continue;
        CTechDoc doc;
        Prices flat = Flat(60);
        // The comparison series gets the same price as the market, which is why relative strength
        // comparison is expected at 5 / 5 * 100 = 100.
        flat.second = Series(60, 5.0);
        Load(doc, flat);
        CIndicatorCalculator calculator(&doc);
        const Series result = *c.call(calculator, doc);
        // This has to be an ASSERT, because back() on an empty series is undefined. A wrong length
        // therefore ends the test at that row, while a wrong value lets the loop go on.
        ASSERT_EQ(result.size(), 60u) << c.name;
        // Only the last bar is compared. The longest warm-up in the table ends at bar 42, so bar
        // 59 is past it for each row. The tolerance leaves room for rounding in running sums.
        EXPECT_TRUE(SeriesNear({result.back()}, {c.flatLast}, 1e-9)) << c.name;
    }
}

// Compares each calculation with itself on the same market without gaps, so no expected numbers
// need to be stored. It checks three things: the hole at the missing close, the size of the
// remaining values, and one bar that the gaps must not touch.
TEST(IndicatorBehaviour, MissingValuesNeverEnterTheArithmetic)
{
    Prices gapped = Long();
    // Rows that expect a hole here have their first value at bar 29 or earlier. At bar 40 they are
    // past warm-up, so a missing value there can come only from the gap.
    constexpr size_t kGap = 40;
    gapped.close[kGap] = M;
    // Each price field gets its gap at a bar of its own, so a calculation meets them one at a time
    // and a failure message's bar number points to the field involved.
    gapped.high[50] = M;
    gapped.low[55] = M;
    gapped.volume[60] = M;
    gapped.second[65] = M;
    for (const BehaviourCase& c : BehaviourCases()) {
        CTechDoc cleanDoc, gappedDoc;
        Load(cleanDoc, Long());
        Load(gappedDoc, gapped);
        CIndicatorCalculator clean(&cleanDoc), withGaps(&gappedDoc);
        const Series expected = *c.call(clean, cleanDoc);
        const Series result = *c.call(withGaps, gappedDoc);
        ASSERT_EQ(result.size(), expected.size()) << c.name;
        // A false flag does not demand a value at the gap, it only skips this check. Such a
        // calculation may carry its last value on, or may not read the close at all.
        if (c.missingAtGap) {
            EXPECT_EQ(result[kGap], M) << c.name;
        }
        // A -9999 taken for a price would throw the values far beyond anything the clean market gives.
        const double bound = 10.0 * Largest(expected) + 10.0;
        // With a largest clean value of 100 the bound is 10 * 100 + 10 = 1010. The added 10 keeps
        // the bound usable for series that stay near zero. Missing results are passed over, so how
        // many bars a gap empties is not tested here.
        for (size_t i = 0; i < result.size(); ++i) {
            if (result[i] != M) {
                EXPECT_TRUE(std::isfinite(result[i]) && std::fabs(result[i]) <= bound) << c.name << " bar " << i << " " << result[i];
            }
        }
        // Far from every gap the values are the clean ones again (recursions excepted).
        if (c.missingAtGap && c.firstBar < 20) {
            // Bar 25 is past the warm-up of the rows let in by the condition and 15 bars before
            // the first gap. That is enough even for DPO 20, which looks ahead: its window for bar
            // 25 ends at bar 36, still short of 40.
            EXPECT_TRUE(SeriesNear({result[25]}, {expected[25]})) << c.name;
        }
    }
}

} // namespace indicator_behaviour_test
