// Every indicator over one 2,500-bar history, then one indicator (RSI 14) over 9000
// companies of 2,500 bars each, as a chart window and a scan of the whole database would.
// Usage: bench_indicators_calculator [runs]
#include "chart/core/CTechDoc.h"
#include "companydb/core/TradingCalendar.h"
#include "indicators/core/CIndicatorCalculator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kBars = 2500;
constexpr int kCompanies = 9000;

// A random-walk history of daily records from 2016 on (weekdays only).
std::vector<PriceBarRecord> History(std::mt19937& rng)
{
    std::normal_distribution<double> step(0.0, 0.015);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<PriceBarRecord> records;
    records.reserve(kBars);
    double close = 20.0 + 80.0 * unit(rng);
    DayNumber day = TradingCalendar::FromDate(2016, 1, 4);
    while (int(records.size()) < kBars) {
        if (!TradingCalendar::IsSaturday(day) && !TradingCalendar::IsSunday(day)) {
            const double open = close;
            close *= std::exp(step(rng));
            PriceBarRecord r;
            r.date = int32_t(TradingCalendar::ToTime(day));
            r.open = float(open);
            r.close = float(close);
            r.high = float(std::max(open, close) * (1.0 + 0.01 * unit(rng)));
            r.low = float(std::min(open, close) * (1.0 - 0.01 * unit(rng)));
            r.volume = int32_t(10000 + 90000 * unit(rng));
            r.split = -9999.0f;
            records.push_back(r);
        }
        ++day;
    }
    return records;
}

struct Indicator {
    const char* name;
    std::function<void(CIndicatorCalculator&, CTechDoc&)> run;
};

std::vector<Indicator> Indicators()
{
    using C = CIndicatorCalculator;
    using D = CTechDoc;
    return {
        {"moving average exponential 200", [](C& c, D& d) { c.CalcMovingAverage(&d.m_pClose, 200, MaExponential); }},
        {"moving average simple 200", [](C& c, D& d) { c.CalcMovingAverage(&d.m_pClose, 200, MaSimple); }},
        {"moving average triangular 200", [](C& c, D& d) { c.CalcMovingAverage(&d.m_pClose, 200, MaTriangular); }},
        {"moving average variable 200", [](C& c, D& d) { c.CalcMovingAverage(&d.m_pClose, 200, MaVariable); }},
        {"moving average weighted 200", [](C& c, D& d) { c.CalcMovingAverage(&d.m_pClose, 200, MaWeighted); }},
        {"rate of change 25", [](C& c, D& d) { c.CalcRateOfChange(&d.m_pClose, 25); }},
        {"standard deviation 25", [](C& c, D& d) { c.CalcStandardDeviation(&d.m_pClose, 25); }},
        {"standard error 25", [](C& c, D& d) { c.CalcStandardError(&d.m_pClose, 25); }},
        {"regression oscillator 25", [](C& c, D& d) { c.CalcRegressionOscillator(&d.m_pClose, 25, 0, 0); }},
        {"average true range 14", [](C& c, D&) { c.CalcAverageTrueRange(14); }},
        {"+DI 14", [](C& c, D&) { c.CalcPlusDI(14); }},
        {"-DI 14", [](C& c, D&) { c.CalcMinusDI(14); }},
        {"DX 14", [](C& c, D&) { c.CalcDX(14); }},
        {"ADX 14", [](C& c, D&) { c.CalcADX(14); }},
        {"ADXR 14", [](C& c, D&) { c.CalcADXR(14); }},
        {"commodity selection index 14", [](C& c, D&) { c.CalcCommoditySelectionIndex(14, 50.0, 3000.0, 25.0); }},
        {"vertical horizontal filter 28", [](C& c, D&) { c.CalcVerticalHorizontalFilter(28); }},
        {"mass index 25", [](C& c, D&) { c.CalcMassIndex(25); }},
        {"zig zag 5%", [](C& c, D& d) { c.CalcZigZag(&d.m_pClose, 5, 0); }},
        {"momentum 12", [](C& c, D&) { c.CalcMomentum(12); }},
        {"price ROC 12", [](C& c, D&) { c.CalcPriceROC(12); }},
        {"RSI 14", [](C& c, D&) { c.CalcRSI(14); }},
        {"relative momentum index 20/5", [](C& c, D& d) { c.CalcRelativeMomentumIndex(&d.m_pClose, 20, 5); }},
        {"dynamic momentum index", [](C& c, D&) { c.CalcDynamicMomentumIndex(); }},
        {"Chande momentum 14", [](C& c, D& d) { c.CalcChandeMomentum(&d.m_pClose, 14); }},
        {"relative volatility index 14", [](C& c, D&) { c.CalcRelativeVolatilityIndex(14); }},
        {"stochastic %K 14", [](C& c, D&) { c.CalcStochasticK(14); }},
        {"stochastic momentum index 20/20", [](C& c, D&) { c.CalcStochasticMomentumIndex(20, 20); }},
        {"William's %R 14", [](C& c, D&) { c.CalcWilliamsPercentR(14); }},
        {"ultimate oscillator 7/14/28", [](C& c, D&) { c.CalcUltimateOscillator(7, 14, 28); }},
        {"commodity channel index 20", [](C& c, D&) { c.CalcCommodityChannelIndex(20); }},
        {"detrended price oscillator 20", [](C& c, D&) { c.CalcDetrendedPriceOscillator(20); }},
        {"price oscillator 10/30", [](C& c, D&) { c.CalcPriceOscillator(10, 30, MaSimple); }},
        {"MACD", [](C& c, D&) { c.CalcMACD(); }},
        {"TRIX 12", [](C& c, D&) { c.CalcTRIX(12); }},
        {"DEMA 25", [](C& c, D& d) { c.CalcDEMA(&d.m_pClose, 25); }},
        {"TEMA 25", [](C& c, D& d) { c.CalcTEMA(&d.m_pClose, 25); }},
        {"QStick 25", [](C& c, D&) { c.CalcQstick(25); }},
        {"swing index", [](C& c, D&) { c.CalcSwingIndex(3.0); }},
        {"accumulation swing index", [](C& c, D&) { c.CalcAccumulationSwingIndex(3.0); }},
        {"accumulation/distribution", [](C& c, D&) { c.CalcAccumulationDistribution(); }},
        {"Chaikin oscillator", [](C& c, D&) { c.CalcChaikinOscillator(); }},
        {"Chaikin money flow 21", [](C& c, D&) { c.CalcChaikinMoneyFlow(21); }},
        {"money flow index 14", [](C& c, D&) { c.CalcMoneyFlowIndex(14); }},
        {"on balance volume", [](C& c, D&) { c.CalcOnBalanceVolume(); }},
        {"price volume trend", [](C& c, D&) { c.CalcPriceVolumeTrend(); }},
        {"negative volume index", [](C& c, D&) { c.CalcNegativeVolumeIndex(); }},
        {"positive volume index", [](C& c, D&) { c.CalcPositiveVolumeIndex(); }},
        {"William's accumulation/distribution", [](C& c, D&) { c.CalcWilliamsAccumulationDistribution(); }},
        {"market facilitation index", [](C& c, D&) { c.CalcMarketFacilitationIndex(); }},
        {"volume ROC 12", [](C& c, D&) { c.CalcVolumeROC(12); }},
        {"volume oscillator 5/10", [](C& c, D&) { c.CalcVolumeOscillator(5, 10, MaSimple); }},
        {"ease of movement 14", [](C& c, D&) { c.CalcEaseOfMovement(14, 10000.0, MaSimple); }},
        {"demand index", [](C& c, D&) { c.CalcDemandIndex(); }},
        {"Klinger oscillator", [](C& c, D&) { c.CalcKlingerOscillator(); }},
        {"Bollinger bands 20 (upper+lower)", [](C& c, D& d) { c.CalcBollingerBandUpper(&d.m_pClose, 20, MaSimple, 2.0); c.CalcBollingerBandLower(&d.m_pClose, 20, MaSimple, 2.0); }},
        {"Keltner channels (upper+lower)", [](C& c, D&) { c.CalcKeltnerBandUpper(); c.CalcKeltnerBandLower(); }},
        {"STARC bands (upper+lower)", [](C& c, D&) { c.CalcStarcBandUpper(); c.CalcStarcBandLower(); }},
        {"projection bands 14 (upper+lower)", [](C& c, D&) { c.CalcProjectionBandUpper(14); c.CalcProjectionBandLower(14); }},
        {"projection oscillator 14", [](C& c, D&) { c.CalcProjectionOscillator(14); }},
        {"standard error bands 21 (upper+lower)", [](C& c, D& d) { c.CalcStandardErrorBandUpper(&d.m_pClose, 21, 2.0); c.CalcStandardErrorBandLower(&d.m_pClose, 21, 2.0); }},
        {"Chaikin volatility 10/10", [](C& c, D&) { c.CalcChaikinVolatility(10, 10); }},
        {"r-square 14", [](C& c, D& d) { c.CalcRSquare(&d.m_pClose, 14); }},
        {"forecast oscillator 14", [](C& c, D& d) { c.CalcForecastOscillator(&d.m_pClose, 14); }},
        {"time series forecast 14", [](C& c, D& d) { c.CalcTimeSeriesForecast(&d.m_pClose, 14); }},
        {"correlation 25", [](C& c, D& d) { c.CalcCorrelation(&d.m_pClose, 25, 0, 0); }},
        {"runs test 25", [](C& c, D&) { c.CalcRunsTest(25); }},
        {"random walk index 25", [](C& c, D&) { c.CalcRandomWalkIndex(25); }},
        {"von Neumann ratio 25", [](C& c, D&) { c.CalcVonNeumannRatio(25); }},
        {"median price", [](C& c, D&) { c.CalcMedianPrice(); }},
        {"typical price", [](C& c, D&) { c.CalcTypicalPrice(); }},
        {"weighted close", [](C& c, D&) { c.CalcWeightedClose(); }},
        {"added series", [](C& c, D&) { c.CalcAddedSeries(); }},
        {"spread", [](C& c, D&) { c.CalcSpread(); }},
        {"relative strength comparison", [](C& c, D&) { c.CalcRelativeStrengthComparison(); }},
        {"price performance", [](C& c, D&) { c.CalcPricePerformance(); }},
        {"insider trading", [](C& c, D&) { c.CalcInsiderTrading(); }},
        {"rank changes", [](C& c, D&) { c.CalcTevrantRankChanges(); }},
    };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::mt19937 rng(20261213);

    CTechDoc doc;
    doc.SetRecords(History(rng));
    doc.BuildDailyBars();
    doc.m_pSecondClose = doc.m_pClose;
    std::printf("Every indicator over %d bars (%d runs each, milliseconds per run)\n", doc.BarCount(), runs);
    double total = 0.0;
    for (const Indicator& indicator : Indicators()) {
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < runs; ++r) {
            CIndicatorCalculator calculator(&doc);
            indicator.run(calculator, doc);
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6 / runs;
        total += ms;
        std::printf("  %-40s %8.3f\n", indicator.name, ms);
    }
    std::printf("  %-40s %8.3f\n", "all of them", total);

    for (int periodicity = 1; periodicity <= 4; ++periodicity) {
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < runs; ++r)
            doc.BuildBars(periodicity);
        std::printf("Periodicity %d build over %d daily records: %.3f ms\n", periodicity, kBars, double(timer.nsecsElapsed()) / 1e6 / runs);
    }

    // One indicator over the whole database: histories are made aside, only the computation is timed.
    qint64 computing = 0;
    double checksum = 0.0;
    CTechDoc company;
    for (int i = 0; i < kCompanies; ++i) {
        company.SetRecords(History(rng));
        company.BuildDailyBars();
        QElapsedTimer timer;
        timer.start();
        CIndicatorCalculator calculator(&company);
        checksum += calculator.CalcRSI(14)->back();
        computing += timer.nsecsElapsed();
    }
    std::printf("RSI 14 over %d companies x %d bars: %.1f ms (checksum %.3f)\n", kCompanies, kBars, double(computing) / 1e6, checksum);
    return 0;
}
