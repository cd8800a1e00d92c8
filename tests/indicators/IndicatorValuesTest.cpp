// Hand-checked values of every calculation on the twelve-bar market of Base().
#include "indicators/core/CIndicatorCalculator.h"
#include "tests/indicators/IndicatorTestFixtures.h"

#include <functional>

namespace indicator_values_test {

using namespace indicatortest;

namespace {

using Call = std::function<Series*(CIndicatorCalculator&, CTechDoc&)>;

// One row of the table: a calculation with its parameters already bound, and the series it must
// give on Base(). The tests for empty and shortened documents use only the name and the call,
// because the expected values hold for the full twelve bars alone.
struct ValueCase {
    // Printed with each failed check. All rows run inside one test, so this is what tells which
    // calculation went wrong.
    const char* name;
    // Takes the document as well as the calculator because some calculations are handed a series,
    // such as &d.m_pClose, while others get only their periods. The document passed here must be
    // the one the calculator was built on, or the two kinds of row would work on different data.
    Call call;
    // Holds one entry for each bar, with M where the calculation has no value yet. SMA 3 starts
    // with two M because its first full window is bars 0 to 2: (10 + 11 + 12) / 3 = 11. Missing
    // entries can also stand at the end: DPO 2 subtracts the 2-bar average from two bars ahead, so
    // bar 0 is 10 - (11 + 12) / 2 = -1.5 and the last two bars have nothing to subtract. M and 0
    // are different results and must not be swapped.
    Series expected;
};

// All three tests walk this table, so a row added here is also run on an empty document and on one
// with shortened series. The rows differ in how they smooth. EMA 3 starts from the first close and
// weights each new one by 2 / (3 + 1) = 0.5, giving 10, 10.5, 11.25. Average true range 3 keeps
// two thirds of its former value: from the seed 2 and a range of 2.5 on bar 3 it becomes (2 * 2 +
// 2.5) / 3 = 2.1667.
const std::vector<ValueCase>& ValueCases()
{
    // Rounding is part of the expected directional values. +DI and -DI are whole numbers and DX is
    // taken from those: on bar 3, 100 * |19 - 25| / (19 + 25) = 13.6364. ADX in turn averages DX
    // rounded to whole numbers: (100 + 14) / 2 = 57 on bar 3, then (57 + 58) / 2 = 57.5 on bar 4.
    // Without that last rounding bar 4 would be about 57.58 and the row would fail. The table is
    // static, so it is built once, on the first call.
    static const std::vector<ValueCase> cases = {
        // Building blocks
        {"EMA 3", [](auto& c, auto& d) { return c.CalcMovingAverage(&d.m_pClose, 3, MaExponential); },
         {10, 10.5, 11.25, 11.125, 12.0625, 13.03125, 13.015625, 14.0078125, 15.00390625, 15.001953125, 16.0009765625, 17.0004882812}},
        {"SMA 3", [](auto& c, auto& d) { return c.CalcMovingAverage(&d.m_pClose, 3, MaSimple); },
         {M, M, 11.0, 11.3333333333, 12.0, 12.6666666667, 13.3333333333, 14.0, 14.6666666667, 15.3333333333, 16.0, 16.6666666667}},
        {"triangular 4", [](auto& c, auto& d) { return c.CalcMovingAverage(&d.m_pClose, 4, MaTriangular); },
         {M, M, M, 11.1666666667, 11.6666666667, 12.3333333333, 13.0, 13.6666666667, 14.3333333333, 15.0, 15.6666666667, 16.3333333333}},
        {"weighted 3", [](auto& c, auto& d) { return c.CalcMovingAverage(&d.m_pClose, 3, MaWeighted); },
         {M, M, 11.3333333333, 11.3333333333, 12.1666666667, 13.1666666667, 13.3333333333, 14.1666666667, 15.1666666667, 15.3333333333, 16.1666666667, 17.1666666667}},
        {"rate of change 2", [](auto& c, auto& d) { return c.CalcRateOfChange(&d.m_pClose, 2); },
         {M, M, 20.0, 0.0, 8.3333333333, 27.2727272727, 0.0, 7.1428571429, 23.0769230769, 0.0, 6.25, 20.0}},
        {"standard deviation 3", [](auto& c, auto& d) { return c.CalcStandardDeviation(&d.m_pClose, 3); },
         {M, M, M, 0.4714045208, 0.8164965809, 1.2472191289, 0.4714045208, 0.8164965809, 1.2472191289, 0.4714045208, 0.8164965809, 1.2472191289}},
        // Bar 2 lies on a straight line: no error, no value.
        {"standard error 3", [](auto& c, auto& d) { return c.CalcStandardError(&d.m_pClose, 3); },
         {M, M, M, 0.8164965809, 1.2247448714, 0.4082482905, 0.8164965809, 1.2247448714, 0.4082482905, 0.8164965809, 1.2247448714, 0.4082482905}},
        {"regression end 3", [](auto& c, auto& d) { return c.CalcRegressionOscillator(&d.m_pClose, 3, 0, 0); },
         {M, M, 12.0, 11.3333333333, 12.5, 14.1666666667, 13.3333333333, 14.5, 16.1666666667, 15.3333333333, 16.5, 18.1666666667}},
        // The seed is the mean of the true ranges of bars 1 and 2.
        {"average true range 3", [](auto& c, auto&) { return c.CalcAverageTrueRange(3); },
         {M, M, M, 2.1666666667, 2.4444444444, 2.2962962963, 2.1975308642, 2.4650205761, 2.3100137174, 2.2066758116, 2.4711172077, 2.3140781385}},
        // Directional movement and trend
        {"+DI 2", [](auto& c, auto&) { return c.CalcPlusDI(2); }, {M, M, 50, 19, 38, 43, 23, 48, 49, 26, 50, 50}},
        {"-DI 2", [](auto& c, auto&) { return c.CalcMinusDI(2); }, {M, M, 0, 25, 10, 6, 26, 11, 6, 27, 11, 6}},
        {"DX 2", [](auto& c, auto&) { return c.CalcDX(2); },
         {M, M, 100.0, 13.6363636364, 58.3333333333, 75.5102040816, 6.1224489796, 62.7118644068, 78.1818181818, 1.8867924528, 63.9344262295, 78.5714285714}},
        {"ADX 2", [](auto& c, auto&) { return c.CalcADX(2); },
         {M, M, M, M, 57.5, 66.75, 36.375, 49.6875, 63.84375, 32.921875, 48.4609375, 63.73046875}},
        {"ADXR 2", [](auto& c, auto&) { return c.CalcADXR(2); },
         {M, M, M, M, M, M, 46.9375, 58.21875, 50.109375, 41.3046875, 56.15234375, 48.326171875}},
        {"CSI 2", [](auto& c, auto&) { return c.CalcCommoditySelectionIndex(2, 1.0, 4.0, 0.0); },
         {M, M, M, M, M, M, 41.0703125, 44.876953125, 36.0161132812, 35.4962158203, 42.8454081217, 34.5456619263}},
        {"VHF 3", [](auto& c, auto&) { return c.CalcVerticalHorizontalFilter(3); }, {M, M, M, 1.0, 1.0, 1.25, 0.75, 1.0, 1.25, 0.75, 1.0, 1.25}},
        {"mass index 2", [](auto& c, auto&) { return c.CalcMassIndex(2); },
         {M, 2.0, 2.0, 2.0396039604, 2.0632260076, 2.0361809169, 2.0175761165, 2.0050172468, 1.9967863823, 1.991637976, 1.9886639491, 1.9872012928}},
        // Momentum oscillators
        {"momentum 2", [](auto& c, auto&) { return c.CalcMomentum(2); },
         {M, M, 120, 100, 108.3333333333, 127.2727272727, 100, 107.1428571429, 123.0769230769, 100, 106.25, 120}},
        {"price ROC 2", [](auto& c, auto&) { return c.CalcPriceROC(2); },
         {M, M, 20.0, 0.0, 8.3333333333, 27.2727272727, 0.0, 7.1428571429, 23.0769230769, 0.0, 6.25, 20.0}},
        {"RSI 3", [](auto& c, auto&) { return c.CalcRSI(3); },
         {M, M, M, 66.6666666667, 83.3333333333, 87.8787878788, 62.3655913978, 79.8850574713, 85.0905218317, 61.2965093978, 78.9528577388, 84.3182966158}},
        {"RMI 2/1", [](auto& c, auto& d) { return c.CalcRelativeMomentumIndex(&d.m_pClose, 2, 1); },
         {M, M, M, M, 83.3333333333, 90.0, 50.0, 82.0, 89.0243902439, 50.0, 81.8407960199, 88.905775076}},
        {"Chande 3", [](auto& c, auto& d) { return c.CalcChandeMomentum(&d.m_pClose, 3); },
         {M, M, M, 33.3333333333, 50.0, 50.0, 50.0, 50.0, 50.0, 50.0, 50.0, 50.0}},
        {"RVI 2", [](auto& c, auto&) { return c.CalcRelativeVolatilityIndex(2); },
         {M, M, M, M, M, M, M, M, M, M, 67.2936108783, 81.0556454196}},
        {"stochastic %K 3", [](auto& c, auto&) { return c.CalcStochasticK(3); },
         {M, M, 75.0, 33.3333333333, 75.0, 80.0, 33.3333333333, 75.0, 80.0, 33.3333333333, 75.0, 80.0}},
        {"SMI 2/2", [](auto& c, auto&) { return c.CalcStochasticMomentumIndex(2, 2); },
         {M, M, 33.3333333333, 3.7037037037, 24.7311827957, 30.3370786517, 4.0522875817, 24.5799140289, 30.2517540239, 4.1154050273, 24.5789785622, 30.2491864391}},
        {"William's %R 3", [](auto& c, auto&) { return c.CalcWilliamsPercentR(3); },
         {M, M, -25.0, -66.6666666667, -25.0, -20.0, -66.6666666667, -25.0, -20.0, -66.6666666667, -25.0, -20.0}},
        {"ultimate 1/2/3", [](auto& c, auto&) { return c.CalcUltimateOscillator(1, 2, 3); },
         {M, M, M, 42.331002331, 60.9366391185, 53.3333333333, 51.2987012987, 63.1168831169, 54.025974026, 51.2987012987, 63.1168831169, 54.025974026}},
        {"CCI 3", [](auto& c, auto&) { return c.CalcCommodityChannelIndex(3); },
         {M, M, 100.0, -36.3636363636, 100.0, 82.1428571429, -50.0, 100.0, 80.0, -50.0, 100.0, 80.0}},
        // Moving-average oscillators and swing indices
        {"DPO 2", [](auto& c, auto&) { return c.CalcDetrendedPriceOscillator(2); },
         {-1.5, -0.5, 0.0, -2.5, -0.5, 0.0, -2.5, -0.5, 0.0, -2.5, M, M}},
        {"price oscillator 1/3 simple", [](auto& c, auto&) { return c.CalcPriceOscillator(1, 3, MaSimple); },
         {M, M, 1, -0.3333333333, 1, 1.3333333333, -0.3333333333, 1, 1.3333333333, -0.3333333333, 1, 1.3333333333}},
        {"MACD", [](auto& c, auto&) { return c.CalcMACD(); },
         {0, 0.076, 0.210976, 0.238873776, 0.4101806166, 0.6164632259, 0.695985526, 0.902852089, 1.1316551026, 1.2231845829, 1.433650088, 1.6593939711}},
        {"TRIX 2", [](auto& c, auto&) { return c.CalcTRIX(2); },
         {M, M, M, 1.8140589569, 5.4441969809, 7.3222248299, 2.915664407, 5.3859653265, 6.6250980099, 2.6669094525, 4.7315039041, 5.8042993327}},
        {"DEMA 2", [](auto& c, auto& d) { return c.CalcDEMA(&d.m_pClose, 2); },
         {M, 10.8888888889, 11.9259259259, 11.1851851852, 12.7983539095, 13.9561042524, 13.2153635117, 14.8151196464, 15.963928263, 15.218716659, 16.8164857435, 17.9644664224}},
        {"TEMA 2", [](auto& c, auto& d) { return c.CalcTEMA(&d.m_pClose, 2); },
         {M, M, 12.0, 11.0864197531, 12.8998628258, 14.0192043896, 13.0928212163, 14.8975257837, 16.0154448001, 15.0900777321, 16.8959489388, 18.0146432059}},
        {"QStick 2", [](auto& c, auto&) { return c.CalcQstick(2); }, {M, M, 1.0, 0.0, 0.5, 1.5, 0.0, 0.5, 1.5, 0.0, 0.5, 1.5}},
        {"swing index 3", [](auto& c, auto&) { return c.CalcSwingIndex(3.0); },
         {M, 54.1666666667, 58.3333333333, -15.1515151515, 61.1111111111, 66.6666666667, -41.6666666667, 61.1111111111, 66.6666666667, -41.6666666667, 61.1111111111, 66.6666666667}},
        {"accumulation swing index 3", [](auto& c, auto&) { return c.CalcAccumulationSwingIndex(3.0); },
         {M, 54.1666666667, 112.5, 97.3484848485, 147.3484848485, 214.0151515152, 172.3484848485, 222.3484848485, 289.0151515152, 247.3484848485, 297.3484848485, 364.0151515152}},
        // Volume
        {"accumulation/distribution", [](auto& c, auto&) { return c.CalcAccumulationDistribution(); },
         {0, 0, 0, -60, -60, -60, -60, -60, -60, -60, -60, -60}},
        {"Chaikin oscillator", [](auto& c, auto&) { return c.CalcChaikinOscillator(); },
         {0.0, 0.0, 0.0, -19.0909090909, -25.1652892562, -25.3625093914, -23.1375076839, -20.1238699232, -17.0615753917, -14.2577662296, -11.8145928242, -9.7410589016}},
        {"Chaikin money flow 2", [](auto& c, auto&) { return c.CalcChaikinMoneyFlow(2); },
         {M, M, 0.0, -0.1333333333, -0.1090909091, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
        // Bars 2, 5, 8 and 11 have no falling typical price in their window: no money flowed out.
        {"money flow index 2", [](auto& c, auto&) { return c.CalcMoneyFlowIndex(2); },
         {M, M, 100, 34.9514563107, 49.2424242424, 100, 21.2121212121, 36.5853658537, 100, 68.085106383, 65.3846153846, 100}},
        {"on balance volume", [](auto& c, auto&) { return c.CalcOnBalanceVolume(); }, {0, 200, 350, 50, 300, 400, 0, 200, 500, 350, 600, 950}},
        {"price volume trend", [](auto& c, auto&) { return c.CalcPriceVolumeTrend(); },
         {0, 20.0, 33.6363636364, 8.6363636364, 54.0909090909, 61.7832167832, 33.2117882118, 63.981018981, 83.981018981, 74.606018981, 107.9393523144, 128.5275876085}},
        {"negative volume index", [](auto& c, auto&) { return c.CalcNegativeVolumeIndex(); },
         {1000, 1000, 1090.9090909091, 1090.9090909091, 1289.2561983471, 1388.4297520661, 1388.4297520661, 1602.0343293071, 1602.0343293071, 1501.9071837254, 1501.9071837254, 1501.9071837254}},
        {"positive volume index", [](auto& c, auto&) { return c.CalcPositiveVolumeIndex(); },
         {1000, 1100.0, 1100.0, 1008.3333333333, 1008.3333333333, 1008.3333333333, 936.3095238095, 936.3095238095, 998.7301587302, 998.7301587302, 1131.8941798942, 1198.4761904762}},
        {"William's A/D", [](auto& c, auto&) { return c.CalcWilliamsAccumulationDistribution(); }, {M, 1, 2, 0.5, 2.5, 3.5, 2.5, 4.5, 5.5, 4.5, 6.5, 7.5}},
        {"market facilitation", [](auto& c, auto&) { return c.CalcMarketFacilitationIndex(); },
         {0.02, 0.01, 0.0133333333, 0.0083333333, 0.008, 0.02, 0.005, 0.01, 0.0066666667, 0.0133333333, 0.008, 0.0057142857}},
        {"volume ROC 2", [](auto& c, auto&) { return c.CalcVolumeROC(2); }, {M, M, 50, 50, 66.6666666667, -66.6666666667, 60, 100, -25, -25, -16.6666666667, 133.3333333333}},
        {"volume oscillator 1/2 simple", [](auto& c, auto&) { return c.CalcVolumeOscillator(1, 2, MaSimple); },
         {M, 50, -25, 75, -25, -75, 150, -100, 50, -75, 50, 50}},
        {"ease of movement 2 simple", [](auto& c, auto&) { return c.CalcEaseOfMovement(2, 100.0, MaSimple); },
         {M, M, 1.1666666667, 0.3541666667, 0.3875, 1.7, 0.75, 0.75, 1.3333333333, -0.3333333333, 0.1333333333, 1.0857142857}},
        {"demand index", [](auto& c, auto&) { return c.CalcDemandIndex(); }, {M, M, M, M, M, M, M, M, M, 1.1022222222, 2.0606060606, -0.9625668449}},
        {"Klinger", [](auto& c, auto&) { return c.CalcKlingerOscillator(); },
         {M, 173.4693877551, 252.2594752187, 187.6650354019, 259.5062164078, 347.1872136317, 343.7792170296, 339.9791319209, 550.1160359049, 525.7606781273, 502.5442034986, 730.4105633953}},
        // Bands and channels
        {"Bollinger upper 3/2", [](auto& c, auto& d) { return c.CalcBollingerBandUpper(&d.m_pClose, 3, MaSimple, 2.0); },
         {M, M, M, 12.2761423749, 13.6329931619, 15.1611049245, 14.2761423749, 15.6329931619, 17.1611049245, 16.2761423749, 17.6329931619, 19.1611049245}},
        {"Bollinger lower 3/2", [](auto& c, auto& d) { return c.CalcBollingerBandLower(&d.m_pClose, 3, MaSimple, 2.0); },
         {M, M, M, 10.3905242918, 10.3670068381, 10.1722284089, 12.3905242918, 12.3670068381, 12.1722284089, 14.3905242918, 14.3670068381, 14.1722284089}},
        {"projection upper 3", [](auto& c, auto&) { return c.CalcProjectionBandUpper(3); }, {M, M, 13, 13, 14, 15, 15, 16, 17, 17, 18, 19}},
        {"projection lower 3", [](auto& c, auto&) { return c.CalcProjectionBandLower(3); }, {M, M, 9, 10, 10, 10, 12, 12, 12, 14, 14, 14}},
        {"projection oscillator 3", [](auto& c, auto&) { return c.CalcProjectionOscillator(3); },
         {M, M, M, 33.3333333333, 75.0, 80.0, 33.3333333333, 75.0, 80.0, 33.3333333333, 75.0, 80.0}},
        {"standard error upper 3/2", [](auto& c, auto& d) { return c.CalcStandardErrorBandUpper(&d.m_pClose, 3, 2.0); },
         {M, M, M, 12.9663264952, 14.9494897428, 14.9831632476, 14.9663264952, 16.9494897428, 16.9831632476, 16.9663264952, 18.9494897428, 18.9831632476}},
        {"Chaikin volatility 2/1", [](auto& c, auto&) { return c.CalcChaikinVolatility(2, 1); },
         {M, 0.0, 0.0, 16.6666666667, -9.5238095238, -3.5087719298, -1.2121212121, -0.408997955, -0.1368925394, -0.0456933973, -0.0152380952, -0.0050801392}},
        // Regression and statistical tests
        {"r-square 3", [](auto& c, auto& d) { return c.CalcRSquare(&d.m_pClose, 3); },
         {M, M, 1.0, 0.0, 0.25, 0.9642857143, 0.0, 0.25, 0.9642857143, 0.0, 0.25, 0.9642857143}},
        {"time series forecast 3", [](auto& c, auto& d) { return c.CalcTimeSeriesForecast(&d.m_pClose, 3); },
         {M, M, M, 11.3333333333, 13.0, 15.6666666667, 13.3333333333, 15.0, 17.6666666667, 15.3333333333, 17.0, 19.6666666667}},
        {"forecast oscillator 3", [](auto& c, auto& d) { return c.CalcForecastOscillator(&d.m_pClose, 3); },
         {M, M, M, M, 12.8205128205, 7.1428571429, -20.5128205128, 11.1111111111, 6.25, -17.7777777778, 9.8039215686, 5.5555555556}},
        {"runs test 3", [](auto& c, auto&) { return c.CalcRunsTest(3); },
         {M, M, M, 0.7254762501, 2.9019050004, 0.7254762501, 0.7254762501, 2.9019050004, 0.7254762501, 0.7254762501, 2.9019050004, 0.7254762501}},
        {"random walk index 4", [](auto& c, auto&) { return c.CalcRandomWalkIndex(4); },
         {M, M, M, -1.2247448714, 1.2247448714, -1.2247448714, -1.2247448714, 1.2247448714, -1.2247448714, -1.2247448714, 1.2247448714, -1.2247448714}},
        {"von Neumann 5", [](auto& c, auto&) { return c.CalcVonNeumannRatio(5); }, {M, M, M, M, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
        // Series taken from the document
        {"median price", [](auto& c, auto&) { return c.CalcMedianPrice(); }, {10, 11, 12, 11.25, 13, 14, 13, 15, 16, 15, 17, 18}},
        {"typical price", [](auto& c, auto&) { return c.CalcTypicalPrice(); },
         {10, 11, 12, 11.1666666667, 13, 14, 13, 15, 16, 15, 17, 18}},
        {"weighted close", [](auto& c, auto&) { return c.CalcWeightedClose(); }, {10, 11, 12, 11.125, 13, 14, 13, 15, 16, 15, 17, 18}},
    };
    // Several rows follow from others, so one changed calculation can call for new numbers in more
    // than one place. Bollinger upper on bar 3 is the SMA plus two standard deviations, 11.3333 +
    // 2 * 0.4714 = 12.2761; the deviation divides by 3, not by 2. The forecast oscillator compares
    // the close with the forecast of the bar before: on bar 4, 100 * (13 - 11.3333) / 13 =
    // 12.8205. It therefore starts one bar later than the forecast itself.
    return cases;
}

} // namespace

TEST(IndicatorValues, HandCheckedOnTwelveBars)
{
    for (const ValueCase& c : ValueCases()) {
        // A new document and calculator for each row keep anything one calculation leaves behind
        // out of the next. The document is declared first, so it is destroyed after the calculator
        // that was given its address.
        CTechDoc doc;
        // Bar 3 is what makes some rows informative. Accumulation/distribution adds ((11 - 10) -
        // (12.5 - 11)) / 2.5 * 300 = -60 there and 0 on the other bars, whose closes sit at the
        // midpoint, so the series stays at -60 to the end.
        Load(doc, Base());
        CIndicatorCalculator calculator(&doc);
        const Series* result = c.call(calculator, doc);
        // Compares addresses, not contents: the method must hand back the very series that
        // Result() gives. ASSERT leaves the whole test on a mismatch, so the rows after it are not
        // run, whereas the value check below lets the loop go on.
        ASSERT_EQ(result, calculator.Result()) << c.name;
        // Tighter than the default of SeriesNear. The table gives at most ten decimals, an error
        // of up to 5e-11, which stays well inside 1e-8. Large values get more room:
        // 1198.4761904762 may be off by about 1.2e-5.
        EXPECT_TRUE(SeriesNear(*result, c.expected, 1e-8)) << c.name;
    }
}

// Guards the code that seeds an average or reads the first bar, which has no bar 0 to read here.
TEST(IndicatorValues, EveryMethodGivesNothingOnAChartWithoutBars)
{
    for (const ValueCase& c : ValueCases()) {
        // Load is left out on purpose, so the document holds only what its constructor sets up.
        CTechDoc doc;
        CIndicatorCalculator calculator(&doc);
        // The returned pointer is followed at once, so a method must return an empty series here
        // and not a null pointer.
        EXPECT_TRUE(c.call(calculator, doc)->empty()) << c.name;
    }
}

// Close sets the number of bars, and other series may end earlier. A result must still cover every
// close, with the absent inputs treated like M.
TEST(IndicatorValues, SeriesShorterThanTheCloseReadAsMissing)
{
    for (const ValueCase& c : ValueCases()) {
        CTechDoc doc;
        Load(doc, Base());
        // Bars 6 to 11 lose their high, while close, low and open stay complete.
        doc.m_pHigh.resize(6);
        // Cut at another bar than the high, so a calculation that uses both runs out of volume at
        // bar 4 and of highs at bar 6.
        doc.m_pVolume.resize(4);
        // Load filled this series with twelve M; clearing it tests a series with no entries at
        // all, not one of missing entries.
        doc.m_pSecondClose.clear();
        CIndicatorCalculator calculator(&doc);
        const Series result = *c.call(calculator, doc);
        // Only the length is checked for each row, since the table's numbers do not apply to cut
        // inputs. The value itself is checked once, after the loop.
        EXPECT_EQ(result.size(), 12u) << c.name;
    }
    CTechDoc doc;
    Load(doc, Base());
    // Only the high is cut this time, so a missing median can come from nothing else: the low of
    // the last bar is still 17.
    doc.m_pHigh.resize(6);
    CIndicatorCalculator calculator(&doc);
    // With all highs present the last median is (19 + 17) / 2 = 18. Without the high it must be M,
    // not a number made from the low alone. Exact equality is right here because M is a marker and
    // not a calculated value.
    EXPECT_EQ(calculator.CalcMedianPrice()->back(), M);
}

} // namespace indicator_values_test
