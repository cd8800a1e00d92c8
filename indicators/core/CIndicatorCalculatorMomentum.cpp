// Momentum oscillators.
#include "indicators/core/CIndicatorCalculator.h"

#include "indicators/core/IndicatorMath.h"

#include <algorithm>
#include <cmath>

using namespace indicatormath;

namespace {

// Rise and fall of x from bar j - distance to bar j; false when either value is missing.
bool Change(const Series& x, long j, long distance, double& rise, double& fall)
{
    // The bounds come first in the chain, so x is indexed only at valid positions. On false, rise
    // and fall are not written and still hold what the caller had before.
    if (j - distance < 0 || j >= long(x.size()) || !Present(x[size_t(j)], x[size_t(j - distance)]))
        return false;
    const double change = x[size_t(j)] - x[size_t(j - distance)];
    // At most one of the two is above zero: a move from 10 to 7 gives rise 0 and fall 3, and an
    // unchanged value gives 0 for both.
    rise = change > 0 ? change : 0.0;
    fall = change < 0 ? -change : 0.0;
    return true;
}

// Highest high and lowest low of the n-bar window ending at each bar, in rising bar order.
class Extremes {
public:
    Extremes(const Series& high, const Series& low, int n) : m_high(high, n, true), m_low(low, n, false) {}
    bool MoveTo(long i, double& hh, double& ll)
    {
        // Both windows move before either is tested, so the high and the low describe the same bar
        // even when one of them is not full. On false, hh and ll are left as they were.
        m_high.MoveTo(i);
        m_low.MoveTo(i);
        if (!m_high.Full() || !m_low.Full())
            return false;
        hh = m_high.Value();
        ll = m_low.Value();
        return true;
    }

private:
    WindowExtreme m_high, m_low;
};

} // namespace

// Close as a percentage of the close n bars earlier: 110 against 100 gives 110, and an unchanged
// close gives 100. The first n bars have no partner and keep their M, as does the whole series
// when n is below 1.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcMomentum(int n)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    if (n >= 1) {
        for (long i = n; i < b.count; ++i) {
            const double ratio = Divide(b.close[size_t(i)], b.close[size_t(i - n)]);
            if (Present(ratio))
                t[size_t(i)] = ratio * 100.0;
        }
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcPriceROC(int n)
{
    const Bars b(m_pDoc);
    return Store(RateOfChange(b.close, n));
}

// Averages the rises and falls with Wilder's smoothing. Bars before the seed bar keep their M, and
// the seed bar carries the first value.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcRSI(int n)
{
    const Bars b(m_pDoc);
    const Series& c = b.close;
    Series t(size_t(b.count), M);
    // The seed needs n changes and so n + 1 closes, which is why n must be less than the bar
    // count.
    if (n >= 1 && n < b.count) {
        // The seed is the mean rise and fall of the first n changes in a row that are all
        // known: a missing close inside it starts the seed again after the gap.
        double up = 0.0, down = 0.0, rise = 0.0, fall = 0.0;
        long run = 0, seedBar = -1;
        // Stops as soon as a seed is found. With n = 3 and no gaps it adds the changes at bars 1,
        // 2 and 3, and seedBar is 3.
        for (long k = 1; k < b.count && seedBar < 0; ++k) {
            if (!Change(c, k, 1, rise, fall)) {
                run = 0;
                up = down = 0.0;
                continue;
            }
            up += rise;
            down += fall;
            if (++run == n)
                seedBar = k;
        }
        // No stretch of n known changes exists, so there is nothing to smooth and the series is
        // stored without a value.
        if (seedBar < 0)
            return Store(std::move(t));
        up /= n;
        down /= n;
        // A zero average fall returns 100 before u / d can divide by zero, even if the average
        // rise is zero too. With u = 2 and d = 1 the result is 100 - 100 / 3, about 66.7.
        auto rsi = [](double u, double d) { return d == 0.0 ? 100.0 : 100.0 - 100.0 / (1.0 + u / d); };
        t[size_t(seedBar)] = rsi(up, down);
        for (long i = seedBar + 1; i < b.count; ++i) {
            // After the seed a gap no longer restarts anything. One missing close drops two
            // changes, the one into it and the one out of it, and the averages wait unchanged.
            if (!Change(c, i, 1, rise, fall))
                continue;
            up = (up * (n - 1) + rise) / n;
            down = (down * (n - 1) + fall) / n;
            t[size_t(i)] = rsi(up, down);
        }
    }
    return Store(std::move(t));
}

// Like the RSI, but each change spans m bars instead of one. A null x is treated as an empty
// series and gives an empty result.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcRelativeMomentumIndex(const Series* x, int n, int m)
{
    const Series s = x ? *x : Series();
    const long length = long(s.size());
    Series t(s.size(), M);
    // Guarantees at least one bar after the seed. With n = 3 and m = 2 the seed uses bars 3 to 5
    // and the first value can fall on bar 6.
    if (n >= 1 && m >= 1 && n + m + 1 < length) {
        double su = 0.0, sd = 0.0, rise = 0.0, fall = 0.0;
        for (long j = m + 1; j <= m + n; ++j) {
            // A missing change is just left out of the seed sums; the seed is not restarted as it
            // is in CalcRSI.
            if (Change(s, j, m, rise, fall)) {
                su += rise;
                sd += fall;
            }
        }
        for (long i = n + m + 1; i < length; ++i) {
            if (!Change(s, i, m, rise, fall))
                continue;
            // These are running sums, n times the smoothed mean, so the factor n cancels in su /
            // sd. With n = 4, su = 8 and a rise of 6 the new sum is 8 - 2 + 6 = 12, which is a
            // mean moving from 2 to 3.
            su = su - su / n + rise;
            sd = sd - sd / n + fall;
            // Without any fall the bar stays without a value, where CalcRSI would report 100. The
            // sums have already been updated, so later bars are not affected.
            if (sd != 0.0) {
                const double rs = su / sd;
                t[size_t(i)] = 100.0 * rs / (rs + 1.0);
            }
        }
    }
    return Store(std::move(t));
}

// An RSI with plain averages whose look-back changes from bar to bar: the more volatile the last
// five closes are against their recent norm, the shorter it gets.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcDynamicMomentumIndex()
{
    const Bars b(m_pDoc);
    const Series& c = b.close;
    const long count = b.count;
    Series volatility(size_t(count), M);
    for (long i = 4; i < count; ++i) {
        if (!WindowPresent(c, i - 4, i))
            continue;
        double mean = 0.0;
        for (long j = i - 4; j <= i; ++j)
            mean += c[size_t(j)];
        mean *= 0.2;
        double v = 0.0;
        for (long j = i - 4; j <= i; ++j)
            v += (c[size_t(j)] - mean) * (c[size_t(j)] - mean);
        v *= 0.2;
        // Zero volatility is left as M, so the division that finds the look-back has a positive
        // divisor. The price is that one flat five-bar window blocks every ten-bar average that
        // contains it.
        if (v > 0.0)
            volatility[size_t(i)] = std::sqrt(v);
    }
    Series t(size_t(count), M);
    for (long i = 29; i < count; ++i) {
        if (!WindowPresent(volatility, i - 9, i))
            continue;
        double average = 0.0;
        for (long j = i - 9; j <= i; ++j)
            average += volatility[size_t(j)];
        average *= 0.1;
        // Clamped while still a double: a nearly still bar after wild ones gives a ratio far
        // beyond what an integer holds.
        const long lookBack = long(std::clamp(14.0 / (volatility[size_t(i)] / average), 3.0, 30.0));
        // Applies only at bar 29 with the full look-back of 30, since later bars have enough
        // history.
        if (lookBack > i)
            continue;  // the look-back would reach before the first bar
        double up = 0.0, down = 0.0, rise = 0.0, fall = 0.0;
        bool complete = true;
        // Ends at the first missing change. That pass adds leftover values of rise and fall, which
        // does no harm because an incomplete bar is dropped below.
        for (long k = i - lookBack + 1; k <= i && complete; ++k) {
            complete = Change(c, k, 1, rise, fall);
            up += rise;
            down += fall;
        }
        if (!complete || down / lookBack == 0.0)
            continue;
        const double rs = (up / lookBack) / (down / lookBack);
        t[size_t(i)] = 100.0 * rs / (rs + 1.0);
    }
    return Store(std::move(t));
}

// Net movement over total movement in a window of n changes. Rises of 6 and falls of 2 give 100 *
// 4 / 8 = 50.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcChandeMomentum(const Series* x, int n)
{
    const Series s = x ? *x : Series();
    Series t(s.size(), M);
    if (n >= 1) {
        // Each bar's rise and fall from the bar before; a window of n of them, all known, is
        // a window of n + 1 known values.
        Series rises(s.size(), M), falls(s.size(), M);
        double rise = 0.0, fall = 0.0;
        for (long k = 1; k < long(s.size()); ++k) {
            if (Change(s, k, 1, rise, fall)) {
                rises[size_t(k)] = rise;
                falls[size_t(k)] = fall;
            }
        }
        // Entry 0 of rises and falls stays M because bar 0 has no predecessor, so the first full
        // window covers changes 1 to n and ends at bar n.
        WindowSums up(rises, n), down(falls, n);
        for (long i = n; i < long(s.size()); ++i) {
            up.MoveTo(i);
            down.MoveTo(i);
            if (!up.Full() || !down.Full())
                continue;
            const double u = up.Sum(), d = down.Sum();
            // A window without any movement counts as balanced and gets 0, not a missing value.
            t[size_t(i)] = (u + d) == 0.0 ? 0.0 : 100.0 * (u - d) / (u + d);
        }
    }
    return Store(std::move(t));
}

// Credits the spread of the last ten closes to the up side on a rising bar and to the down side on
// a falling one, then reports the up share of the two smoothed series.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcRelativeVolatilityIndex(int n)
{
    const Bars b(m_pDoc);
    const Series& c = b.close;
    const long count = b.count;
    Series t(size_t(count), M);
    // Leaves before n is used as a divisor.
    if (n < 1)
        return Store(std::move(t));
    Series up(size_t(count), M), down(size_t(count), M);
    for (long i = 9; i < count; ++i) {
        if (!WindowPresent(c, i - 9, i))
            continue;
        double mean = 0.0;
        for (long k = i - 9; k <= i; ++k)
            mean += c[size_t(k)];
        mean *= 0.1;
        double q = 0.0;
        for (long k = i - 9; k <= i; ++k)
            q += (c[size_t(k)] - mean) * (c[size_t(k)] - mean);
        q /= n;
        const double s = q > 0.0 ? std::sqrt(q) : 0.0;
        // An unchanged close gives 0 on both sides. The two entries are set together, so the loops
        // below need to test only up to know that down is there too.
        up[size_t(i)] = c[size_t(i)] > c[size_t(i - 1)] ? s : 0.0;
        down[size_t(i)] = c[size_t(i)] < c[size_t(i - 1)] ? s : 0.0;
    }
    double su = 0.0, sd = 0.0;
    for (long j = 9; j <= n + 8 && j < count; ++j) {
        if (Present(up[size_t(j)])) {
            su += up[size_t(j)];
            sd += down[size_t(j)];
        }
    }
    for (long i = n + 8; i < count; ++i) {
        // A bar without a spread leaves su and sd as they are, and smoothing resumes at the next
        // known bar.
        if (!Present(up[size_t(i)]))
            continue;
        su = (up[size_t(i)] + (n - 1) * su) / n;
        sd = (down[size_t(i)] + (n - 1) * sd) / n;
        // Both sums are zero when no spread has been credited, and there is then no share to
        // report. Sums of 3 and 1 give 75.
        if (su + sd != 0.0)
            t[size_t(i)] = 100.0 * su / (su + sd);
    }
    return Store(std::move(t));
}

// Places the close within the high-low range of the last n bars. With a high of 12, a low of 8 and
// a close of 11 the value is 3 / 4 * 100 = 75.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcStochasticK(int n)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    if (n >= 1) {
        Extremes extremes(b.high, b.low, n);
        for (long i = n - 1; i < b.count; ++i) {
            double hh = 0.0, ll = 0.0;
            // MoveTo stands first in the condition, so the windows advance even on a bar whose
            // close is missing. Equal extremes leave no range to divide by.
            if (!extremes.MoveTo(i, hh, ll) || !Present(b.close[size_t(i)]) || hh == ll)
                continue;
            t[size_t(i)] = (b.close[size_t(i)] - ll) / (hh - ll) * 100.0;
        }
    }
    return Store(std::move(t));
}

// Measures how far the close lies from the middle of a two-bar range, smooths that distance and
// the range twice, and divides one by the other.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcStochasticMomentumIndex(int a, int b)
{
    const Bars bars(m_pDoc);
    const long count = bars.count;
    Series rel(size_t(count), M), range(size_t(count), M);
    for (long i = 1; i < count; ++i) {
        const double h = bars.high[size_t(i)], hy = bars.high[size_t(i - 1)];
        const double l = bars.low[size_t(i)], ly = bars.low[size_t(i - 1)];
        const double c = bars.close[size_t(i)];
        if (!Present(h, hy) || !Present(l, ly, c))
            continue;
        const double hh = std::max(h, hy), ll = std::min(l, ly);
        // With a high of 12, a low of 8 and a close of 12 this is 2, and half the range is also 2.
        // Closes that keep to the top of the range therefore approach 100, and those at the bottom
        // -100.
        rel[size_t(i)] = c - (hh + ll) * 0.5;
        range[size_t(i)] = hh - ll;
    }
    // The inner pass uses b and the outer one a. Both series must use the same order and lengths,
    // or their ratio loses its scale.
    const Series numerator = Exponential(Exponential(rel, b), a);
    const Series halfRange = Exponential(Exponential(range, b), a);
    Series t(size_t(count), M);
    if (a >= 1 && b >= 1) {
        for (long i = 2; i < count; ++i) {
            const double dn = Present(halfRange[size_t(i)]) ? 0.5 * halfRange[size_t(i)] : M;
            if (Present(dn, numerator[size_t(i)]) && dn != 0.0)
                t[size_t(i)] = 100.0 * numerator[size_t(i)] / dn;
        }
    }
    return Store(std::move(t));
}

// The stochastic %K shifted down by 100: the close is measured from the top of the range. A high
// of 12, a low of 8 and a close of 11 give -25, where CalcStochasticK gives 75.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcWilliamsPercentR(int n)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    if (n >= 1) {
        Extremes extremes(b.high, b.low, n);
        for (long i = n - 1; i < b.count; ++i) {
            double hh = 0.0, ll = 0.0;
            if (!extremes.MoveTo(i, hh, ll) || !Present(b.close[size_t(i)]) || hh == ll)
                continue;
            t[size_t(i)] = (hh - b.close[size_t(i)]) / (hh - ll) * -100.0;
        }
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcUltimateOscillator(int a, int b, int c)
{
    const Bars bars(m_pDoc);
    const long count = bars.count;
    Series tr(size_t(count), M), bp(size_t(count), M);
    if (count > 0) {
        // Bar 0 has no earlier close, so it enters as a known bar without range or buying
        // pressure. With c the longest period, the first windows read start at bar 1 or later.
        tr[0] = 0.0;
        bp[0] = 0.0;
    }
    for (long j = 1; j < count; ++j) {
        const double h = bars.high[size_t(j)], l = bars.low[size_t(j)];
        const double cj = bars.close[size_t(j)], cy = bars.close[size_t(j - 1)];
        if (!Present(h, l) || !Present(cj, cy))
            continue;
        // The previous close widens the range to include a gap. With a high of 10, a low of 8, a
        // previous close of 12 and a close of 9, the range is 12 - 8 = 4 and the pressure 9 - 8 =
        // 1.
        const double trueHigh = std::max(h, cy);
        const double trueLow = std::min(cy, l);
        tr[size_t(j)] = trueHigh - trueLow;
        bp[size_t(j)] = cj - trueLow;
    }
    Series t(size_t(count), M);
    if (a >= 1 && b >= 1 && c >= 1) {
        // Keeps the two sums of one period together, so numerator and denominator cover the same
        // bars.
        struct Window {
            WindowSums bp, tr;
            double Ratio(long i)
            {
                bp.MoveTo(i);
                tr.MoveTo(i);
                return bp.Full() && tr.Full() ? Divide(bp.Sum(), tr.Sum()) : M;
            }
        };
        Window shortest{WindowSums(bp, a), WindowSums(tr, a)}, middle{WindowSums(bp, b), WindowSums(tr, b)},
            longest{WindowSums(bp, c), WindowSums(tr, c)};
        // Shorter periods weigh more: 7, 14 and 28 give weights 4, 2 and 1, and the total of 7 is
        // divided out below.
        const double wa = double(c) / a, wb = double(c) / b;
        for (long i = c; i < count; ++i) {
            // All three ratios are taken before any is tested, so every window moves on at each
            // bar.
            const double ra = shortest.Ratio(i), rb = middle.Ratio(i), rc = longest.Ratio(i);
            if (Present(ra, rb, rc))
                t[size_t(i)] = (wb * rb + rc + wa * ra) / (wb + wa + 1.0) * 100.0;
        }
    }
    return Store(std::move(t));
}

// Distance of the typical price from its n-bar mean, in units of 0.015 mean absolute deviations.
// Prices 10, 11 and 15 have mean 12 and deviation 2, so the last bar gives 3 / 0.03 = 100.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcCommodityChannelIndex(int n)
{
    const Bars b(m_pDoc);
    Series tp(size_t(b.count), M);
    for (size_t i = 0; i < tp.size(); ++i) {
        if (Present(b.close[i], b.high[i], b.low[i]))
            tp[i] = (b.close[i] + b.high[i] + b.low[i]) * 0.3333333333333333;
    }
    Series t(size_t(b.count), M);
    if (n >= 1) {
        for (long i = n - 1; i < b.count; ++i) {
            if (!WindowPresent(tp, i - n + 1, i))
                continue;
            double mean = 0.0;
            for (long j = i - n + 1; j <= i; ++j)
                mean += tp[size_t(j)];
            mean /= n;
            double deviation = 0.0;
            for (long j = i - n + 1; j <= i; ++j)
                deviation += std::fabs(mean - tp[size_t(j)]);
            deviation /= n;
            // A window that barely moves would make the divisor vanish, so it gets no value.
            if (!IsFlat(deviation, mean))
                t[size_t(i)] = (tp[size_t(i)] - mean) / (deviation * 0.015);
        }
    }
    return Store(std::move(t));
}
