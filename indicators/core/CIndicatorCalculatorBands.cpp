// Bands and channels.
#include "indicators/core/CIndicatorCalculator.h"

#include "indicators/core/IndicatorMath.h"

#include <algorithm>
#include <cmath>

using namespace indicatormath;

// Places a band k deviations from the moving average, above it for sign 1 and below it for -1: an
// average of 50, a deviation of 2 and k = 2 give 54 or 46. The first n bars stay missing, bar n -
// 1 included, so with n = 20 the first possible value is at bar 20.
CIndicatorCalculator::Series* CIndicatorCalculator::Band(const Series* x, int n, int method, double k, double sign)
{
    const Series s = x ? *x : Series();
    const Series average = MovingAverage(s, n, method);
    const Series deviation = StandardDeviation(s, n);
    Series t(s.size(), M);
    for (long i = std::max(n, 0); i < long(s.size()); ++i) {
        if (Present(average[size_t(i)], deviation[size_t(i)]))
            t[size_t(i)] = average[size_t(i)] + sign * k * deviation[size_t(i)];
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcBollingerBandUpper(const Series* x, int n, int method, double k)
{
    return Band(x, n, method, k, 1.0);
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcBollingerBandLower(const Series* x, int n, int method, double k)
{
    return Band(x, n, method, k, -1.0);
}

// Keltner and STARC: an exponential average of the close with twice the average true range
// around it; the bars before both lengths have passed show the average itself.
CIndicatorCalculator::Series* CIndicatorCalculator::ChannelBand(int atrPeriods, int averagePeriods, double sign)
{
    const Bars b(m_pDoc);
    const Series range = AverageTrueRange(b.high, b.low, b.close, atrPeriods);
    Series t = Exponential(b.close, averagePeriods);
    // The averages are overwritten in place, each one read just before its bar is written. With
    // lengths 10 and 20, bars 0 to 19 keep the plain average and bar 20 is the first to be offset.
    // From there on a missing range makes the bar missing instead of leaving the average.
    for (long i = std::max(atrPeriods, averagePeriods); i < b.count; ++i) {
        const double average = t[size_t(i)];
        t[size_t(i)] = Present(average, range[size_t(i)]) ? average + sign * 2.0 * range[size_t(i)] : M;
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcKeltnerBandUpper() { return ChannelBand(10, 20, 1.0); }
CIndicatorCalculator::Series* CIndicatorCalculator::CalcKeltnerBandLower() { return ChannelBand(10, 20, -1.0); }
CIndicatorCalculator::Series* CIndicatorCalculator::CalcStarcBandUpper() { return ChannelBand(15, 6, 1.0); }
CIndicatorCalculator::Series* CIndicatorCalculator::CalcStarcBandLower() { return ChannelBand(15, 6, -1.0); }

// Takes the window extreme of the highs for the upper band and of the lows for the lower one,
// starting at bar n - 1. An n below 1 leaves every bar missing. The values go through
// StoreGrowing, so a longer earlier result keeps its tail.
CIndicatorCalculator::Series* CIndicatorCalculator::ProjectionBand(int n, bool upper)
{
    const Bars b(m_pDoc);
    const Series& source = upper ? b.high : b.low;
    Series t(size_t(b.count), M);
    if (n >= 1) {
        WindowExtreme extreme(source, n, upper);
        for (long i = n - 1; i < b.count; ++i) {
            extreme.MoveTo(i);
            if (extreme.Full())
                t[size_t(i)] = extreme.Value();
        }
    }
    return StoreGrowing(t);
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcProjectionBandUpper(int n) { return ProjectionBand(n, true); }
CIndicatorCalculator::Series* CIndicatorCalculator::CalcProjectionBandLower(int n) { return ProjectionBand(n, false); }

CIndicatorCalculator::Series* CIndicatorCalculator::CalcProjectionOscillator(int n)
{
    // Both calls return the same m_pResult, so each band is copied; with pointers alone, upper
    // would show the lower band after the second call.
    const Series upper = *ProjectionBand(n, true);
    const Series lower = *ProjectionBand(n, false);
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    // The bands may be longer than the bar count because of StoreGrowing, so the loop stops at the
    // shortest length. In a band from 40 to 60 a close of 55 gives 75; a band of zero width would
    // divide by zero and stays missing.
    for (long i = std::max(n, 0); i < b.count && i < long(upper.size()) && i < long(lower.size()); ++i) {
        const double u = upper[size_t(i)], l = lower[size_t(i)], c = b.close[size_t(i)];
        if (Present(u, l, c) && u != l)
            t[size_t(i)] = (c - l) * 100.0 / (u - l);
    }
    return Store(std::move(t));
}

// Works as Band does, with the regression value as the centre line and the standard error as the
// width: a line at 100, an error of 1.5 and k = 2 give 103 or 97. The first n bars stay missing
// here too.
CIndicatorCalculator::Series* CIndicatorCalculator::StandardErrorBand(const Series* x, int n, double k, double sign)
{
    const Series s = x ? *x : Series();
    const Series line = RegressionEnd(s, n, 0);
    const Series error = StandardError(s, n);
    Series t(s.size(), M);
    for (long i = std::max(n, 0); i < long(s.size()); ++i) {
        if (Present(line[size_t(i)], error[size_t(i)]))
            t[size_t(i)] = line[size_t(i)] + sign * k * error[size_t(i)];
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcStandardErrorBandUpper(const Series* x, int n, double k)
{
    return StandardErrorBand(x, n, k, 1.0);
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcStandardErrorBandLower(const Series* x, int n, double k)
{
    return StandardErrorBand(x, n, k, -1.0);
}

// Smooths the high-low range with an exponential average of length a, then takes its rate of
// change over b bars. A bar that lacks its high or low enters the smoothing as missing, not as a
// range of 0.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcChaikinVolatility(int a, int b)
{
    const Bars bars(m_pDoc);
    Series range(size_t(bars.count), M);
    for (size_t i = 0; i < range.size(); ++i) {
        if (Present(bars.high[i], bars.low[i]))
            range[i] = bars.high[i] - bars.low[i];
    }
    const Series smoothed = Exponential(range, a);
    return CalcRateOfChange(&smoothed, b);
}
