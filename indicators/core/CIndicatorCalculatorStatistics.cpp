// Regression and statistical-test indicators.
#include "indicators/core/CIndicatorCalculator.h"

#include "indicators/core/IndicatorMath.h"

#include <algorithm>
#include <cmath>

using namespace indicatormath;

namespace {

// Critical values of the von Neumann ratio by period (rows 0-3 are never used).
struct VonNeumannRow {
    double a;  // 0.01 at or below
    double c;  // 0.05 at or below
    double d;  // 0.95 at or above
    double b;  // 0.99 at or above
};

// The row index is the period itself, so adding or dropping a row in the middle would shift the
// limits of all longer periods.
constexpr VonNeumannRow kVonNeumann[] = {
    {0.8341, 1.0406, 4.2927, 4.4992}, {0.6724, 1.0255, 3.9745, 4.3276}, {0.6738, 1.0682, 3.7318, 4.1262},
    {0.7163, 1.0919, 3.5748, 3.9504}, {0.7575, 1.1228, 3.4486, 3.8139}, {0.7974, 1.1524, 3.3476, 3.7025},
    {0.8353, 1.1803, 3.2642, 3.6091}, {0.8706, 1.2062, 3.1938, 3.5294}, {0.9033, 1.2301, 3.1335, 3.4603},
    {0.9336, 1.2521, 3.0812, 3.3996}, {0.9618, 1.2725, 3.0352, 3.3458}, {0.988, 1.2914, 2.9943, 3.2977},
    {1.0124, 1.309, 2.9577, 3.2543},  {1.0352, 1.3253, 2.9247, 3.2148}, {1.0566, 1.3405, 2.8948, 3.1787},
    {1.0766, 1.3547, 2.8675, 3.1456}, {1.0954, 1.368, 2.8425, 3.1151},  {1.1131, 1.3805, 2.8195, 3.0869},
    {1.1298, 1.3923, 2.7982, 3.0607}, {1.1456, 1.4035, 2.7784, 3.0362}, {1.1606, 1.4141, 2.7599, 3.0133},
    {1.1748, 1.4241, 2.7426, 2.9919}, {1.1883, 1.4336, 2.7264, 2.9718}, {1.2012, 1.4426, 2.7112, 2.9528},
    {1.2135, 1.4512, 2.6969, 2.9348}, {1.2252, 1.4594, 2.6834, 2.9177}, {1.2363, 1.4672, 2.6707, 2.9016},
    {1.2469, 1.4746, 2.6587, 2.8864}, {1.257, 1.4817, 2.6473, 2.872},   {1.2667, 1.4885, 2.6365, 2.8583},
    {1.2761, 1.4951, 2.6262, 2.8451}, {1.2852, 1.5014, 2.6163, 2.8324}, {1.294, 1.5075, 2.6068, 2.8202},
    {1.3025, 1.5135, 2.5977, 2.8085}, {1.3108, 1.5193, 2.5889, 2.7973}, {1.3188, 1.5249, 2.5804, 2.7865},
    {1.3266, 1.5304, 2.5722, 2.776},  {1.3342, 1.5357, 2.5643, 2.7658}, {1.3415, 1.5408, 2.5567, 2.756},
    {1.3486, 1.5458, 2.5494, 2.7466}, {1.3554, 1.5506, 2.5424, 2.7476}, {1.362, 1.5552, 2.5357, 2.7289},
    {1.3684, 1.5596, 2.5293, 2.7205}, {1.3745, 1.5638, 2.5232, 2.7125}, {1.3802, 1.5678, 2.5173, 2.7049},
    {1.3856, 1.5716, 2.5117, 2.6977}, {1.3907, 1.5752, 2.5064, 2.6908}, {1.3957, 1.5787, 2.5013, 2.6842},
    {1.4007, 1.5822, 2.4963, 2.6777}, {1.4057, 1.5856, 2.4914, 2.6712}, {1.4107, 1.589, 2.4866, 2.6648},
    {1.4156, 1.5923, 2.4819, 2.6585}, {1.4203, 1.5955, 2.4773, 2.6524}, {1.4249, 1.5987, 2.4728, 2.6465},
    {1.4294, 1.6019, 2.4684, 2.6407}, {1.4339, 1.6051, 2.464, 2.635},   {1.4384, 1.6082, 2.4596, 2.6294},
};
constexpr int kVonNeumannRows = int(sizeof(kVonNeumann) / sizeof(kVonNeumann[0]));
// Stops the build if the number of rows changes, which also fixes the longest usable period at 56.
static_assert(kVonNeumannRows == 57);

} // namespace

// Share of a window's variation that its fitted line explains, from 0 for none to 1 for a perfect
// line.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcRSquare(const Series* x, int n)
{
    const Series s = x ? *x : Series();
    Series t(s.size(), M);
    // Sum of squared distances of n evenly spaced positions from their mean. For n = 5 it is 5 *
    // 24 / 12 = 10, which is 4 + 1 + 0 + 1 + 4.
    const double sxx = double(n) * (double(n) * n - 1.0) / 12.0;
    ForEachLine(s, n, [&](long i, const WindowSums::Line& line) {
        // A flat window explains nothing and has nothing to explain.
        if (!IsFlat(std::sqrt(line.total / n), line.meanY))
            t[size_t(i)] = std::min(1.0, line.slope * line.slope * sxx / line.total);
    });
    return StoreGrowing(t);
}

// Reads the line fitted to the window ending at bar i at position i + 1, the same expression
// CalcForecastOscillator uses as its forecast of the next bar. Nothing is stored before bar n.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcTimeSeriesForecast(const Series* x, int n)
{
    const Series s = x ? *x : Series();
    Series t(s.size(), M);
    ForEachLine(s, n, [&](long i, const WindowSums::Line& line) {
        if (i >= n)
            t[size_t(i)] = line.meanY + line.slope * (double(i + 1) - line.meanX);
    });
    return Store(std::move(t));
}

// Compares each value with the forecast made one bar earlier, as a percentage of the value. A
// value of 50 against a forecast of 49 gives 2.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcForecastOscillator(const Series* x, int n)
{
    const Series s = x ? *x : Series();
    Series t(s.size(), M);
    ForEachLine(s, n, [&](long i, const WindowSums::Line& line) {
        // The result goes to bar i + 1, so the last bar has nothing to be compared with and the
        // first possible value is at bar n + 1.
        if (i < n || i + 1 >= long(s.size()))
            return;
        const double next = s[size_t(i + 1)];
        // The actual value is the divisor, so zero is turned away together with a missing one.
        if (!Present(next) || next == 0.0)
            return;
        const double forecast = line.meanY + line.slope * (double(i + 1) - line.meanX);
        t[size_t(i + 1)] = (next - forecast) / next * 100.0;
    });
    return Store(std::move(t));
}

// Correlates x, shifted by k bars, with the second security's closes over n bars. The last
// parameter has no effect.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcCorrelation(const Series* x, int n, int k, int /*method*/)
{
    const Series s = x ? *x : Series();
    // Without a document this is an empty series, so no window fills and the result has no values.
    const Series& second = m_pDoc ? m_pDoc->m_pSecondClose : Series();
    // With k = 5 the last 5 of 100 bars would have no partner, so the result has 95 entries. A
    // shift beyond the series gives length 0, not a negative size. A negative k keeps the full
    // length.
    const long length = k >= 0 ? std::max(0L, long(s.size()) - k) : long(s.size());
    Series t(size_t(length), M);
    if (n >= 1) {
        // Bar i pairs the series k bars later with the second security at bar i.
        Series ahead(size_t(length), M), other(size_t(length), M);
        for (long j = 0; j < length; ++j) {
            // The lower bound is for negative k: with k = -3 bars 0 to 2 have no partner and stay
            // M.
            if (j + k >= 0 && j + k < long(s.size()))
                ahead[size_t(j)] = s[size_t(j + k)];
            if (j < long(second.size()))
                other[size_t(j)] = second[size_t(j)];
        }
        WindowPairSums sums(ahead, other, n);
        for (long i = n - 1; i < length; ++i) {
            sums.MoveTo(i);
            if (!sums.Full())
                continue;
            const double saa = sums.SquaresA(), sss = sums.SquaresB();
            // A flat window of either series correlates with nothing.
            if (IsFlat(std::sqrt(saa / n), sums.MeanA()) || IsFlat(std::sqrt(sss / n), sums.MeanB()))
                continue;
            // Taking the roots one by one keeps the product of two large sums from overflowing.
            // The clamp removes rounding beyond 1 or -1.
            t[size_t(i)] = std::clamp(sums.Products() / (std::sqrt(sss) * std::sqrt(saa)), -1.0, 1.0);
        }
    }
    return StoreGrowing(t);
}

// Counts the runs of rising and falling closes among n changes and states how many standard
// deviations the count lies from that of a random order. Trends give low values, and constant
// reversals high ones.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcRunsTest(int n)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    // This is (16n - 29) / 90, which is negative for n = 1, so the check below in effect asks for
    // n of 2 or more.
    const double variance = (16.0 * n - 29.0) * 0.011111111111111112;
    if (n >= 1 && variance > 0.0) {
        // n changes need n + 1 closes, so the first window ends at bar n and includes bar 0.
        for (long i = n; i < b.count; ++i) {
            if (!WindowPresent(b.close, i - n, i))
                continue;
            int runs = 0;
            int direction = -1;
            for (long j = i; j >= i - n + 1; --j) {
                const double c = b.close[size_t(j)], cy = b.close[size_t(j - 1)];
                // An equal close keeps the current direction, so 1, 2, 2, 3 is a single run. The
                // starting -1 matches neither direction, which makes the first real move count as
                // a run.
                int d = direction;
                if (c > cy)
                    d = 1;
                else if (c < cy)
                    d = 0;
                if (d != direction)
                    ++runs;
                direction = d;
            }
            // For n = 5 the expected count is 3 and the variance 51 / 90. Five runs give 2 /
            // 0.753, about 2.66.
            t[size_t(i)] = (runs - (2.0 * n - 1.0) * 0.3333333333333333) / std::sqrt(variance);
        }
    }
    return Store(std::move(t));
}

// A runs test around the median: it counts how often the closes of a window change between lying
// above and below it.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcRandomWalkIndex(int n)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    // n = 2 gives a variance of zero and is turned away with the smaller periods, for which the
    // formula is not evaluated. For n = 10 it is 80 / 36, about 2.22.
    const double variance = n >= 2 ? (n - 2.0) * n / ((n - 1.0) * 4.0) : 0.0;
    if (variance > 0.0) {
        std::vector<double> window(static_cast<size_t>(n), 0.0);
        for (long i = n - 1; i < b.count; ++i) {
            if (!WindowPresent(b.close, i - n + 1, i))
                continue;
            // Only the copy is sorted, because the run count below needs the closes in time order.
            // The buffer is reused and fully overwritten for each bar.
            std::copy(b.close.begin() + (i - n + 1), b.close.begin() + i + 1, window.begin());
            std::sort(window.begin(), window.end());
            // An even window takes the mean of the two middle values: 1, 2, 4 and 9 give 3.
            const double median = n % 2 == 0 ? (window[size_t(n / 2 - 1)] + window[size_t(n / 2)]) / 2.0 : window[size_t(n / 2)];
            int runs = 0;
            int side = -1;
            for (long j = i; j >= i - n + 1; --j) {
                const double c = b.close[size_t(j)];
                // A close exactly on the median belongs to neither side and continues the current
                // run.
                int s = side;
                if (c > median)
                    s = 1;
                else if (c < median)
                    s = 0;
                if (s != side)
                    ++runs;
                side = s;
            }
            t[size_t(i)] = (runs - (n + 2) / 2) / std::sqrt(variance);
        }
    }
    return StoreGrowing(t);
}

// Sets the mean squared step between neighbouring closes against their variance and stores the
// probability level its ratio reaches. Trending closes give a low ratio and alternating ones a
// high ratio.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcVonNeumannRatio(int n)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    // A period below 2 would make n - 1 zero in the ratio, and one above 56 would read past the
    // table.
    if (n >= 2 && n < kVonNeumannRows) {
        const VonNeumannRow& row = kVonNeumann[n];
        for (long i = n - 1; i < b.count; ++i) {
            if (!WindowPresent(b.close, i - n + 1, i))
                continue;
            double mean = 0.0;
            for (long j = i - n + 1; j <= i; ++j)
                mean += b.close[size_t(j)];
            mean /= n;
            double variance = 0.0, successive = 0.0;
            for (long j = i - n + 1; j <= i; ++j) {
                variance += (b.close[size_t(j)] - mean) * (b.close[size_t(j)] - mean);
                // The last bar is left out so that j + 1 stays inside the window, which leaves n -
                // 1 steps.
                if (j < i)
                    successive += (b.close[size_t(j + 1)] - b.close[size_t(j)]) * (b.close[size_t(j + 1)] - b.close[size_t(j)]);
            }
            variance /= n;
            if (variance == 0.0)
                continue;
            // Closes 1, 2, 3 and 4 have variance 1.25 and mean squared step 1, so v is 0.8. Row 4
            // has limits 0.7575 and 1.1228 at the low end, and the result is 0.05.
            const double v = (successive / (n - 1)) / variance;
            // On each side the stricter limit is tested first; otherwise 0.05 would also catch the
            // ratios meant for 0.01, and 0.95 those for 0.99. Anything between the limits gets the
            // neutral 0.5.
            if (v <= row.a)
                t[size_t(i)] = 0.01;
            else if (v <= row.c)
                t[size_t(i)] = 0.05;
            else if (v >= row.b)
                t[size_t(i)] = 0.99;
            else if (v >= row.d)
                t[size_t(i)] = 0.95;
            else
                t[size_t(i)] = 0.5;
        }
    }
    return Store(std::move(t));
}
