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

// Times the calculator's methods on made-up price histories in four parts: every indicator once,
// the windowed methods at two periods beside stored earlier figures, the building of bars at four
// periodicities, and one indicator over many companies. Tables of named lambdas drive the first
// two parts, so a new method needs only a new row. One document serves the first three parts and a
// second is refilled for each company. A document must be given its records and have its bars
// built before a calculator works on it. One generator feeds all the histories in turn, so their
// order decides the data.
constexpr int kBars = 2500;
constexpr int kCompanies = 9000;

// A random-walk history of daily records from 2016 on (weekdays only).
std::vector<PriceBarRecord> History(std::mt19937& rng)
{
    // The step is the logarithm of a day's price ratio, with a spread of 1.5 %; steps add up, so
    // the walk has no drift in the logarithm.
    std::normal_distribution<double> step(0.0, 0.015);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<PriceBarRecord> records;
    records.reserve(kBars);
    // The first price lies between 20 and 100.
    double close = 20.0 + 80.0 * unit(rng);
    // This is a Monday, so 2,500 weekday bars fill exactly 500 weeks.
    DayNumber day = TradingCalendar::FromDate(2016, 1, 4);
    while (int(records.size()) < kBars) {
        // A weekend day adds no record but still moves the date on, so the loop runs until the
        // record count is reached, not for a fixed number of days.
        if (!TradingCalendar::IsSaturday(day) && !TradingCalendar::IsSunday(day)) {
            // Each bar opens at the previous close, so the history has no gaps between days.
            const double open = close;
            // Multiplying by an exponential keeps the price above zero whatever the draw; a step
            // of 0.015 raises it by about 1.51 %.
            close *= std::exp(step(rng));
            PriceBarRecord r;
            r.date = int32_t(TradingCalendar::ToTime(day));
            r.open = float(open);
            r.close = float(close);
            // High and low are built outward from the open and close, so neither can fall inside
            // the bar's body: open 50, close 51 and draws of 0.5 give a high of 51.255 and a low
            // of 49.75.
            r.high = float(std::max(open, close) * (1.0 + 0.01 * unit(rng)));
            r.low = float(std::min(open, close) * (1.0 - 0.01 * unit(rng)));
            // Volume stays between 10,000 and 100,000, so no bar has a volume of zero.
            r.volume = int32_t(10000 + 90000 * unit(rng));
            r.split = -9999.0f;
            records.push_back(r);
        }
        ++day;
    }
    return records;
}

// One row of the first table. The name points to a string literal and is not owned.
struct Indicator {
    const char* name;
    // Gets the document as well as the calculator because many methods take the address of a price
    // series, such as m_pClose. It returns nothing: the timing loop has no use for the result.
    std::function<void(CIndicatorCalculator&, CTechDoc&)> run;
};

// Each row's label repeats the arguments its lambda passes, so change both together or the printed
// name will describe another calculation. Rows with two calls, such as the upper and lower bands,
// report the time of both.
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

// The methods that look back over a window of n bars, each at 20 and 200 bars. `before`
// holds the milliseconds per run measured with this benchmark (best of three runs of 20,
// same history, on the shared 8-core build machine) just before the running sums and
// rolling extremes went in, when each window was summed afresh at every bar; the new
// figure is printed beside it. The commodity channel index still sums its mean deviation
// afresh (a deviation about each bar's own mean has no running form).
struct Windowed {
    const char* name;
    // Passed to run as its last argument and printed beside the name.
    int period;
    // NAN where no comparable earlier figure exists; the table then prints a dash and no speed-up.
    double before;
    std::function<void(CIndicatorCalculator&, CTechDoc&, int)> run;
};

// Lists each method once with its two earlier figures and unfolds it into two rows, so the 20 and
// 200 bar calls can't drift apart.
std::vector<Windowed> WindowedMethods()
{
    using C = CIndicatorCalculator;
    using D = CTechDoc;
    struct Method {
        const char* name;
        // Milliseconds per run at 20 and at 200 bars, in that order.
        double before20, before200;
        std::function<void(C&, D&, int)> run;
    };
    // In the ultimate oscillator row n is the longest of the three windows: 20 gives 5, 10 and 20
    // bars, and 200 gives 50, 100 and 200.
    const std::vector<Method> methods = {
        {"simple average", 0.044, 0.678, [](C& c, D& d, int n) { c.CalcMovingAverage(&d.m_pClose, n, MaSimple); }},
        {"weighted average", 0.058, 0.674, [](C& c, D& d, int n) { c.CalcMovingAverage(&d.m_pClose, n, MaWeighted); }},
        {"triangular average", 0.047, 0.428, [](C& c, D& d, int n) { c.CalcMovingAverage(&d.m_pClose, n, MaTriangular); }},
        {"standard deviation", 0.113, 1.173, [](C& c, D& d, int n) { c.CalcStandardDeviation(&d.m_pClose, n); }},
        {"Bollinger upper", 0.154, 1.519, [](C& c, D& d, int n) { c.CalcBollingerBandUpper(&d.m_pClose, n, MaSimple, 2.0); }},
        {"standard error", 0.189, 1.695, [](C& c, D& d, int n) { c.CalcStandardError(&d.m_pClose, n); }},
        {"standard error band upper", 0.306, 2.741, [](C& c, D& d, int n) { c.CalcStandardErrorBandUpper(&d.m_pClose, n, 2.0); }},
        {"regression end", 0.113, 1.144, [](C& c, D& d, int n) { c.CalcRegressionOscillator(&d.m_pClose, n, 0, 0); }},
        {"r-square", 0.176, 1.860, [](C& c, D& d, int n) { c.CalcRSquare(&d.m_pClose, n); }},
        {"time series forecast", 0.119, 1.161, [](C& c, D& d, int n) { c.CalcTimeSeriesForecast(&d.m_pClose, n); }},
        {"forecast oscillator", 0.135, 1.169, [](C& c, D& d, int n) { c.CalcForecastOscillator(&d.m_pClose, n); }},
        {"projection band upper", 0.205, 3.869, [](C& c, D&, int n) { c.CalcProjectionBandUpper(n); }},
        {"projection oscillator", 0.433, 8.301, [](C& c, D&, int n) { c.CalcProjectionOscillator(n); }},
        {"stochastic %K", 0.499, 1.319, [](C& c, D&, int n) { c.CalcStochasticK(n); }},
        {"William's %R", 0.288, 1.796, [](C& c, D&, int n) { c.CalcWilliamsPercentR(n); }},
        {"QStick", 0.090, 0.943, [](C& c, D&, int n) { c.CalcQstick(n); }},
        {"Chande momentum", 0.212, 2.066, [](C& c, D& d, int n) { c.CalcChandeMomentum(&d.m_pClose, n); }},
        {"Chaikin money flow", 0.237, 2.068, [](C& c, D&, int n) { c.CalcChaikinMoneyFlow(n); }},
        {"money flow index", 0.281, 1.342, [](C& c, D&, int n) { c.CalcMoneyFlowIndex(n); }},
        {"mass index", 0.113, 1.423, [](C& c, D&, int n) { c.CalcMassIndex(n); }},
        {"vertical horizontal filter", 0.472, 5.119, [](C& c, D&, int n) { c.CalcVerticalHorizontalFilter(n); }},
        {"ultimate oscillator n/2n/4n", 0.188, 1.925, [](C& c, D&, int n) { c.CalcUltimateOscillator(n / 4, n / 2, n); }},
        {"commodity channel index", 0.093, 1.156, [](C& c, D&, int n) { c.CalcCommodityChannelIndex(n); }},
        // Given running sums after the figures above were taken: its earlier figure is the
        // first table's "correlation 25" (0.382 ms before, best of three runs).
        {"correlation", NAN, NAN, [](C& c, D& d, int n) { c.CalcCorrelation(&d.m_pClose, n, 0, 0); }},
    };
    std::vector<Windowed> out;
    // The two rows of a method stay next to each other, so its growth with the period can be read
    // straight down the table.
    for (const Method& m : methods) {
        out.push_back({m.name, 20, m.before20, m.run});
        out.push_back({m.name, 200, m.before200, m.run});
    }
    return out;
}

// The textbook O(n) simple average of n bars (one running sum, no missing values, no
// compensation): the floor a windowed method can hope to approach.
double PlainLoopMs(const CTechDoc& doc, int n, int runs)
{
    // Writes to a volatile must be carried out, which keeps the compiler from removing a loop
    // whose results nobody else reads.
    volatile double sink = 0.0;
    const std::vector<double>& x = doc.m_pClose;
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < runs; ++r) {
        // The result vector is made anew in each run, so its allocation and filling count in the
        // time; bars before the first full window keep -9999.
        std::vector<double> out(x.size(), -9999.0);
        double sum = 0.0;
        // Add the new bar, drop the one that left, then store. With n = 20 the first average is
        // stored at i = 19 over bars 0 to 19; at i = 20 bar 0 is taken off, leaving bars 1 to 20.
        for (size_t i = 0; i < x.size(); ++i) {
            sum += x[i];
            if (i >= size_t(n))
                sum -= x[i - size_t(n)];
            if (i + 1 >= size_t(n))
                out[i] = sum / n;
        }
        // Uses the last average of every run, so that no run can be skipped; the series must hold
        // at least one bar.
        sink = sink + out.back();
    }
    // Nanoseconds to milliseconds, then per run, so the figure compares with the tables whatever
    // the number of runs.
    return double(timer.nsecsElapsed()) / 1e6 / runs;
}

} // namespace

// Prints the parts in turn. The tables need the document's daily bars, so they come before the
// part that rebuilds its bars at other periodicities.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Twenty runs unless told otherwise; zero, negative or non-numeric text becomes one run, as
    // every mean below divides by this number.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // A fixed seed gives the same histories on each start with the same standard library, so times
    // and the final checksum can be compared between builds.
    std::mt19937 rng(20261213);

    CTechDoc doc;
    doc.SetRecords(History(rng));
    doc.BuildDailyBars();
    // Copied once the daily bars exist, so methods that compare two series find a second one of
    // the same length. Both hold the same values, which matters for the time taken but makes the
    // results themselves uninteresting.
    doc.m_pSecondClose = doc.m_pClose;
    std::printf("Every indicator over %d bars (%d runs each, milliseconds per run)\n", doc.BarCount(), runs);
    // Adds up the means per run, so the last row is the cost of calculating the whole list once.
    double total = 0.0;
    for (const Indicator& indicator : Indicators()) {
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < runs; ++r) {
            // A new calculator for every run, so none can reuse what an earlier one holds; making
            // and destroying it is part of the time.
            CIndicatorCalculator calculator(&doc);
            indicator.run(calculator, doc);
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6 / runs;
        total += ms;
        std::printf("  %-40s %8.3f\n", indicator.name, ms);
    }
    std::printf("  %-40s %8.3f\n", "all of them", total);

    std::printf("\nWindowed methods over %d bars (milliseconds per run)\n", doc.BarCount());
    std::printf("  %-40s %6s %10s %10s %8s\n", "", "period", "before", "now", "speed-up");
    for (const Windowed& w : WindowedMethods()) {
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < runs; ++r) {
            // As in the first table, the calculator is made inside the timed loop, so both tables
            // measure the same thing.
            CIndicatorCalculator calculator(&doc);
            w.run(calculator, doc, w.period);
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6 / runs;
        // NAN equals nothing, not even itself, so it has to be found with isnan; dividing it would
        // print a meaningless speed-up.
        if (std::isnan(w.before))
            std::printf("  %-40s %6d %10s %10.3f\n", w.name, w.period, "-", ms);
        else
            std::printf("  %-40s %6d %10.3f %10.3f %7.1fx\n", w.name, w.period, w.before, ms, w.before / ms);
    }
    // One pass of the plain loop is very short, so it gets ten times the runs to steady the mean;
    // the result is still per run.
    for (int n : {20, 200})
        std::printf("  %-40s %6d %10s %10.3f\n", "plain running-sum average (floor)", n, "", PlainLoopMs(doc, n, runs * 10));

    // Works on the document the tables used, replacing its bars, so nothing after this loop may
    // count on daily bars in it.
    for (int periodicity = 1; periodicity <= 4; ++periodicity) {
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < runs; ++r)
            doc.BuildBars(periodicity);
        std::printf("Periodicity %d build over %d daily records: %.3f ms\n", periodicity, kBars, double(timer.nsecsElapsed()) / 1e6 / runs);
    }

    // One indicator over the whole database: histories are made aside, only the computation is timed.
    qint64 computing = 0;
    // Sums the last RSI value of each company. It makes use of the results, and a change in it
    // between builds with the same seed shows that the calculation itself has changed.
    double checksum = 0.0;
    // One document is refilled for each company, so only one history is held in memory at a time.
    CTechDoc company;
    for (int i = 0; i < kCompanies; ++i) {
        // The generator carries on from where the last history left it, so every company gets
        // different prices.
        company.SetRecords(History(rng));
        company.BuildDailyBars();
        // Started after the history and its bars are ready. Only the calculator and its RSI are
        // timed, and the slices are added up in nanoseconds to keep short ones from rounding to
        // nothing.
        QElapsedTimer timer;
        timer.start();
        CIndicatorCalculator calculator(&company);
        checksum += calculator.CalcRSI(14)->back();
        computing += timer.nsecsElapsed();
    }
    std::printf("RSI 14 over %d companies x %d bars: %.1f ms (checksum %.3f)\n", kCompanies, kBars, double(computing) / 1e6, checksum);
    return 0;
}
