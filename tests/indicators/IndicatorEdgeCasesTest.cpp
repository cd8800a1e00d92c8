// Particular cases of single calculations: the building blocks' sizing, missing values in
// averages, look-backs at the edges of the history, sentinels, and the document series.
#include "indicators/core/CIndicatorCalculator.h"
#include "tests/indicators/IndicatorTestFixtures.h"

#include <cmath>

namespace indicator_edge_cases_test {

using namespace indicatortest;

namespace {

// Open, high and low all equal the close, so a bar has no range of its own and results depend only
// on the changes between closes.
Prices Closes(const Series& close)
{
    Prices p;
    p.close = close;
    p.open = p.high = p.low = close;
    p.volume = Series(close.size(), 100.0);
    return p;
}

// The first value is the intercept: Line(5, 1, 1) gives 1, 2, 3, 4, 5.
Series Line(size_t count, double slope, double intercept)
{
    Series s;
    for (size_t j = 0; j < count; ++j)
        s.push_back(slope * double(j) + intercept);
    return s;
}

} // namespace

TEST(IndicatorBuildingBlocks, MovingAverageCases)
{
    struct Case {
        const char* name;
        Series x;
        int n, method;
        Series expected;
    };
    // Period 3 gives an exponential factor of 2 / (3 + 1) = 0.5, so 3 then 5 averages to 4.
    // Weighted 2 counts the newer value twice: (1 + 2 x 2) / 3 = 5/3. The variable average starts
    // at bar 9 on the value 10 and then moves by half the distance: 10 + 0.5 x (11 - 10) = 10.5,
    // then 10.5 + 0.5 x 1.5 = 11.25.
    const std::vector<Case> cases = {
        {"simple: a window holding a missing value has no average", {1, 2, M, 4, 5, 6}, 3, MaSimple, {M, M, M, M, M, 5}},
        {"exponential: leading gaps stay missing, the first value seeds", {M, M, 3, 5}, 3, MaExponential, {M, M, 3, 4}},
        {"exponential: a gap carries the average", {2, M, 4}, 3, MaExponential, {2, 2, 3}},
        {"triangular 3: two simple averages of 2", {1, 2, 3, 4, 5}, 3, MaTriangular, {M, M, 2, 3, 4}},
        {"weighted 2", {1, 2, 4}, 2, MaWeighted, {M, 5.0 / 3.0, 10.0 / 3.0}},
        {"variable: a straight line moves it by the full factor", Line(12, 1, 1), 3, MaVariable, {M, M, M, M, M, M, M, M, M, 10, 10.5, 11.25}},
        {"variable: a flat stretch holds it", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}, 3, MaVariable,
         {M, M, M, M, M, M, M, M, M, 10, 10, 10}},
        {"unknown method code", {1, 2, 3}, 2, 7, {0, 0, 0}},
        {"period longer than the series", {1, 2, 3}, 5, MaSimple, {M, M, M}},
        {"period 0", {1, 2, 3}, 0, MaExponential, {M, M, M}},
    };
    // A new calculator for each case keeps one case's result from showing through in the next,
    // shorter one.
    for (const Case& c : cases) {
        CTechDoc doc;
        CIndicatorCalculator calculator(&doc);
        EXPECT_TRUE(SeriesNear(*calculator.CalcMovingAverage(&c.x, c.n, c.method), c.expected)) << c.name;
    }
}

TEST(IndicatorBuildingBlocks, AveragingTheOwnResultAndGrowingResults)
{
    CTechDoc doc;
    Load(doc, Base());
    CIndicatorCalculator calculator(&doc);
    calculator.CalcMovingAverage(&doc.m_pClose, 2, MaSimple);
    // The input here is the calculator's own result, so the averaging must not read values it has
    // already overwritten. Each pass costs one more bar at the start, hence two missing values.
    // The copy is needed because later calls reuse the same result.
    const Series twice = *calculator.CalcMovingAverage(calculator.Result(), 2, MaSimple);
    EXPECT_TRUE(SeriesNear(twice, {M, M, 11, 11.5, 11.75, 12.75, 13.5, 13.75, 14.75, 15.5, 15.75, 16.75}));

    // A growing result leaves longer earlier content behind its own length in place.
    const Series shorter = *calculator.CalcRegressionOscillator(&doc.m_pClose, 3, 5, 0);
    // The shift of 5 leaves 12 - 5 = 7 values of its own, at 0 to 6. The size stays 12, and from
    // index 7 on the previous average is still there.
    ASSERT_EQ(shorter.size(), 12u);
    EXPECT_EQ(shorter[7], twice[7]);
    EXPECT_DOUBLE_EQ(shorter[2], 14.5);  // the line through bars 5..7 (14, 13, 15) read at bar 7

    // On a fresh calculator the correlation with a forecast shift is that much shorter.
    CIndicatorCalculator fresh(&doc);
    EXPECT_EQ(fresh.CalcCorrelation(&doc.m_pClose, 3, 5, 0)->size(), 7u);
}

TEST(IndicatorBuildingBlocks, ShiftSeries)
{
    const Series x{1, 2, 3, 4};
    struct Case {
        int k;
        Series expected;
    };
    // A negative shift moves values to earlier bars, a positive one to later bars; the bars left
    // without a source are missing. Shifts of the full length or more, here -4 and 6, leave
    // nothing.
    for (const Case& c : {Case{-2, {3, 4, M, M}}, Case{2, {M, M, 1, 2}}, Case{0, {1, 2, 3, 4}}, Case{6, {M, M, M, M}}, Case{-4, {M, M, M, M}}}) {
        CTechDoc doc;
        CIndicatorCalculator calculator(&doc);
        EXPECT_TRUE(SeriesNear(*calculator.ShiftSeries(&x, c.k), c.expected)) << c.k;
    }
}

TEST(IndicatorBuildingBlocks, AverageTrueRangeOfOneBarIsTheTrueRange)
{
    CTechDoc doc;
    Load(doc, Base());
    CIndicatorCalculator calculator(&doc);
    // Bar 0 is missing because the true range needs the close before it.
    EXPECT_TRUE(SeriesNear(*calculator.CalcAverageTrueRange(1), {M, 2, 2, 2.5, 3, 2, 2, 3, 2, 2, 3, 2}));
}

TEST(IndicatorEdges, DirectionalMovementIgnoresEqualMoves)
{
    // Bar 2: the high rises by 2 and the low falls by 2, so neither side moves.
    Prices p;
    p.close = {10, 10, 10, 10};
    p.high = {11, 11, 13, 13};
    p.low = {9, 9, 7, 7};
    p.open = p.close;
    p.volume = {1, 1, 1, 1};
    CTechDoc doc;
    Load(doc, p);
    CIndicatorCalculator calculator(&doc);
    EXPECT_TRUE(SeriesNear(*calculator.CalcPlusDI(1), {M, 0, 0, 0}));
    EXPECT_TRUE(SeriesNear(*calculator.CalcMinusDI(1), {M, 0, 0, 0}));
}

TEST(IndicatorEdges, ZigZag)
{
    struct Case {
        const char* name;
        Series x;
        int move, points;
        Series expected;
    };
    // A value is kept when it lies far enough from the last one kept: 100 to 110 is 10 percent,
    // 110 to 104 is 5.5 percent. The last bar is kept whatever its move, as 14 after 13 shows,
    // unless it is missing itself. No percentage can be taken from a reference of 0, so only the
    // end bar follows it.
    const std::vector<Case> cases = {
        {"points", {10, 11, 13, 12, 9}, 2, 1, {10, M, 13, M, 9}},
        {"percent from a zero reference", {0, 5, 6, 7}, 5, 0, {0, M, M, 7}},
        {"percent", {100, 103, 110, 104, 98}, 5, 0, {100, M, 110, 104, 98}},
        {"missing values keep the reference", {M, 10, M, 13, 14}, 2, 1, {M, 10, M, 13, 14}},
        {"a missing last bar", {10, 20, M}, 2, 1, {10, 20, M}},
    };
    for (const Case& c : cases) {
        CTechDoc doc;
        CIndicatorCalculator calculator(&doc);
        EXPECT_TRUE(SeriesNear(*calculator.CalcZigZag(&c.x, c.move, c.points), c.expected)) << c.name;
    }
}

TEST(IndicatorEdges, RisingClosesMeanAnRsiOf100AndOneRun)
{
    CTechDoc doc;
    Load(doc, Closes(Line(10, 1, 10)));
    CIndicatorCalculator calculator(&doc);
    // Three changes are needed, so the first value is at bar 3. With no falls at all the index
    // must come out as 100 and not fail on a division by zero.
    EXPECT_TRUE(SeriesNear(*calculator.CalcRSI(3), {M, M, M, 100, 100, 100, 100, 100, 100, 100}));
    // One run against 5/3, over the root of 19/90, is about -1.45. It is the same at each bar
    // because each window holds nothing but rises.
    const double oneRun = (1 - 5 * 0.3333333333333333) / std::sqrt(19 * 0.011111111111111112);
    EXPECT_TRUE(SeriesNear(*calculator.CalcRunsTest(3), {M, M, M, oneRun, oneRun, oneRun, oneRun, oneRun, oneRun, oneRun}));
}

TEST(IndicatorEdges, DynamicMomentumNeverLooksBeforeTheFirstBar)
{
    // Wide swings, then a nearly still stretch: the look-back runs to its limit of 30,
    // which at bar 29 would need a change into bar 0.
    Series c;
    for (int i = 0; i < 25; ++i)
        c.push_back(i % 2 ? 20.0 : 10.0);
    for (int i = 25; i < 32; ++i)
        c.push_back(i % 2 ? 15.01 : 15.0);
    CTechDoc doc;
    Load(doc, Closes(c));
    CIndicatorCalculator calculator(&doc);
    const Series r = *calculator.CalcDynamicMomentumIndex();
    // Bar 29 has only 29 changes behind it, one fewer than the look-back asks for, so it must stay
    // missing.
    EXPECT_EQ(r[29], M);
    ASSERT_NE(r[30], M);
    // 30 changes ending at bar 30: rises 10 x 12 + 5 + 0.01 x 3, falls 10 x 12 + 5 x 0 + ... as summed here.
    double up = 0, down = 0;
    for (int k = 1; k <= 30; ++k) {
        const double d = c[size_t(k)] - c[size_t(k - 1)];
        (d > 0 ? up : down) += std::fabs(d);
    }
    // The rises sum to 125.03 and the falls to 120.03, so the index is about 51.02.
    EXPECT_NEAR(r[30], 100.0 * (up / down) / (up / down + 1.0), 1e-9);
}

TEST(IndicatorEdges, VonNeumannClasses)
{
    struct Case {
        const char* name;
        Series c;
        int n;
        double last;
    };
    // The expected values are what the table lookup returns, not the ratio itself. For 1 to 5 the
    // squared steps sum to 4 against squared distances from the mean of 10; for the alternating
    // closes it is 16 against 4.8. The third case has 60 closes, so its result is missing because
    // of the period 57 and not for want of bars.
    const std::vector<Case> cases = {
        {"a straight line is far from random", Line(5, 1, 1), 5, 0.01},
        {"alternating closes", {1, 3, 1, 3, 1}, 5, 0.99},
        {"beyond the table", Line(60, 1, 1), 57, M},
    };
    for (const Case& c : cases) {
        CTechDoc doc;
        Load(doc, Closes(c.c));
        CIndicatorCalculator calculator(&doc);
        const Series r = *calculator.CalcVonNeumannRatio(c.n);
        EXPECT_TRUE(SeriesNear({r.back()}, {c.last})) << c.name;
    }
}

TEST(IndicatorEdges, RegressionOnAStraightLine)
{
    const Series line = Line(10, 2, 1);
    CTechDoc doc;
    Load(doc, Closes(line));
    doc.m_pSecondClose = line;
    CIndicatorCalculator calculator(&doc);
    const Series forecast = *calculator.CalcTimeSeriesForecast(&line, 5);
    // The forecast stored at a bar is for the bar after it: at bar 5 it is 13, the close of bar 6.
    for (size_t i = 5; i < 10; ++i)
        EXPECT_NEAR(forecast[i], 2.0 * double(i + 1) + 1.0, 1e-9) << i;
    const Series oscillator = *calculator.CalcForecastOscillator(&line, 5);
    // The oscillator compares a close with the forecast made one bar earlier. Bar 5 holds the
    // first forecast checked here, so bar 6 is the first that can be compared.
    EXPECT_EQ(oscillator[5], M);
    for (size_t i = 6; i < 10; ++i)
        EXPECT_NEAR(oscillator[i], 0.0, 1e-9) << i;
    EXPECT_NEAR(calculator.CalcRSquare(&line, 5)->back(), 1.0, 1e-12);
    EXPECT_NEAR(calculator.CalcCorrelation(&line, 5, 0, 0)->back(), 1.0, 1e-12);
}

TEST(IndicatorEdges, PricesBeyondTheOldSentinels)
{
    Prices p;
    p.close = {2000000, 2100000, 2050000, 2200000};
    p.high = {2010000, 2110000, 2060000, 2210000};
    p.low = {1990000, 2090000, 2040000, 2190000};
    p.open = p.close;
    p.volume = {1, 1, 1, 1};
    CTechDoc doc;
    Load(doc, p);
    CIndicatorCalculator calculator(&doc);
    // In this data the bands equal the lowest low and highest high of the two bars: bar 2 gives
    // 2040000 and 2110000.
    EXPECT_TRUE(SeriesNear(*calculator.CalcProjectionBandLower(2), {M, 1990000, 2040000, 2040000}));
    EXPECT_TRUE(SeriesNear(*calculator.CalcProjectionBandUpper(2), {M, 2110000, 2110000, 2210000}));
    // Lows above 999999.99 are real lows, not the start value of the search.
    EXPECT_TRUE(SeriesNear(*calculator.CalcStochasticK(2), {M, 110.0 / 1.2, 100.0 / 7.0, 1600.0 / 17.0}));
    // This is the stochastic value less 100. At bar 1 the close is 10000 below the high in a range
    // of 120000, so -8.33 beside 91.67.
    EXPECT_TRUE(SeriesNear(*calculator.CalcWilliamsPercentR(2), {M, -100.0 / 12.0, -600.0 / 7.0, -100.0 / 17.0}));
}

TEST(IndicatorEdges, ChannelsShowTheAverageUntilTheRangeExists)
{
    CTechDoc doc;
    Load(doc, Long(30));
    CIndicatorCalculator calculator(&doc);
    const Series average = *calculator.CalcMovingAverage(&doc.m_pClose, 20, MaExponential);
    const Series range = *calculator.CalcAverageTrueRange(10);
    const Series upper = *calculator.CalcKeltnerBandUpper();
    // The switch at bar 20 is a step, not a blend: up to bar 19 the band is the plain average,
    // from then on twice the range is added in full.
    for (size_t i = 0; i < 20; ++i)
        EXPECT_DOUBLE_EQ(upper[i], average[i]) << i;
    for (size_t i = 20; i < 30; ++i)
        EXPECT_DOUBLE_EQ(upper[i], average[i] + 2.0 * range[i]) << i;
}

TEST(IndicatorEdges, SwingIndexIsCutAt100ButTheAccumulationIsNot)
{
    Prices p;
    p.open = {10, 10};
    p.high = {10.5, 20};
    p.low = {9.5, 19};
    p.close = {10, 20};
    p.volume = {1, 1};
    CTechDoc doc;
    Load(doc, p);
    CIndicatorCalculator calculator(&doc);
    // A jump of 10 in the close against a limit of 1 drives the raw index far past 100. The
    // running sum below must add that raw value, or it could not exceed 100 after a single step.
    EXPECT_TRUE(SeriesNear(*calculator.CalcSwingIndex(1.0), {M, 100}));
    EXPECT_GT(calculator.CalcAccumulationSwingIndex(1.0)->back(), 100.0);

    // A bar without range away from the last close: e equals h and is larger than m, no case
    // applies and R is 1. N = 2 + 0.5 x 1 + 0.25 x 0 = 2.5; K = 2; 2.5 / 1 x (2 / 10) x 50 = 25.
    p.high = {10.5, 12};
    p.low = {9.5, 12};
    p.close = {10, 12};
    p.open = {10, 11};
    // The calculator stays bound to the document, so it works on the newly loaded prices without
    // being rebuilt.
    Load(doc, p);
    EXPECT_TRUE(SeriesNear(*calculator.CalcSwingIndex(10.0), {M, 25}));
}

TEST(IndicatorDocumentSeries, SecondSecurityAndFlags)
{
    Prices p;
    p.close = {10, 12, M, 15, 16, 18};
    p.high = {11, 13, 14, 16, 17, 19};
    p.low = {9, M, 12, 14, 15, 17};
    p.second = {M, 20, 10, 10, 0.25, 8};
    p.flags = {0x00, 0x40, 0x80, 0xC0, 0x03, 0x41};
    CTechDoc doc;
    Load(doc, p);
    CIndicatorCalculator calculator(&doc);
    EXPECT_TRUE(SeriesNear(*calculator.CalcMedianPrice(), {10, M, 13, 15, 16, 18}));
    // The close counts twice here, so bar 2 is missing although its high and low are present; the
    // median price needs only those two.
    EXPECT_TRUE(SeriesNear(*calculator.CalcWeightedClose(), {10, M, M, 15, 16, 18}));
    EXPECT_TRUE(SeriesNear(*calculator.CalcAddedSeries(), p.second));
    EXPECT_TRUE(SeriesNear(*calculator.CalcSpread(), {M, -8, M, 5, 15.75, 10}));
    // The second security is scaled to its own first present value: 20 is 100, so 0.25 becomes
    // 1.25 and 8 becomes 40.
    EXPECT_TRUE(SeriesNear(*calculator.CalcPricePerformance(), {M, 100, 50, 50, 1.25, 40}));
    // Base bar 1 (12 against 20). Bar 3: the comparison halves, so the ratio doubles. Bar 4: it
    // falls to a fortieth of the base, below a tenth of the last divisor, so the divisor stays.
    EXPECT_TRUE(SeriesNear(*calculator.CalcRelativeStrengthComparison(), {M, 100, M, 250, 266.6666666667, 375}));
    // The two top bits decide: 0x40 gives 1, 0x80 gives -1, both together give no value. A low
    // code alone, 0x03, is missing as well, while 0x41 still counts as 1.
    EXPECT_TRUE(SeriesNear(*calculator.CalcInsiderTrading(), {0, 1, -1, M, M, 1}));

    p.flags = {6, 6, 3, 6, 0, 0x47};
    Load(doc, p);
    // Only a change of code is reported: the first 6 and its repeat are missing, and so is code 0.
    // From 0x47 the insider bit is dropped and 7 remains.
    EXPECT_TRUE(SeriesNear(*calculator.CalcTevrantRankChanges(), {M, M, 3, 6, M, 7}));
}

} // namespace indicator_edge_cases_test
