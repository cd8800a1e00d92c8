// Moving-average oscillators and swing indices.
#include "indicators/core/CIndicatorCalculator.h"

#include "indicators/core/IndicatorMath.h"

#include <algorithm>
#include <cmath>

using namespace indicatormath;

namespace {

// The result has the length of p. Where q is shorter, or either value is missing, the entry keeps
// its M.
Series Difference(const Series& p, const Series& q)
{
    Series t(p.size(), M);
    for (size_t i = 0; i < t.size() && i < q.size(); ++i) {
        if (Present(p[i], q[i]))
            t[i] = p[i] - q[i];
    }
    return t;
}

// The fixed-factor average of the MACD: seeded with the first present close and carried
// over missing closes.
Series FixedFactorAverage(const Series& c, double factor)
{
    Series t(c.size(), M);
    bool seeded = false;
    double average = 0.0;
    for (size_t i = 0; i < c.size(); ++i) {
        if (!Present(c[i]))
            continue;
        // With a factor of 0.15, a seed of 10 followed by 20 gives 3 + 8.5 = 11.5. A bar with a
        // missing close gets no output, but the average survives it.
        average = seeded ? c[i] * factor + average * (1.0 - factor) : c[i];
        seeded = true;
        t[i] = average;
    }
    return t;
}

// Names the strictly largest of the three distances in SwingTerms; None stands for a tie at the
// top. The scoped enum keeps SwingCase::M apart from the plain M that fills the series.
enum class SwingCase { E, H, M, None };

// Distances for one bar: e from the high to the previous close, h from the low to the previous
// close, m from high to low, and k the larger of e and h. cy and oy are the previous close and
// open.
struct SwingTerms {
    double e, h, m, k, numerator, cy, oy;
    SwingCase which;
};

// Reads bar i - 1, so i must be at least 1; both callers start there. On false only cy and oy have
// been set, and the other terms must not be read.
bool Swing(const Series& open, const Series& high, const Series& low, const Series& close, long i, SwingTerms& s)
{
    const double o = open[size_t(i)], h = high[size_t(i)], l = low[size_t(i)], c = close[size_t(i)];
    s.cy = close[size_t(i - 1)];
    s.oy = open[size_t(i - 1)];
    if (!Present(o, h, l) || !Present(c, s.cy, s.oy))
        return false;
    s.e = std::fabs(h - s.cy);
    s.h = std::fabs(l - s.cy);
    s.m = std::fabs(h - l);
    s.k = std::max(s.e, s.h);
    // With a previous open of 9 and close of 10, then an open of 10 and close of 12, this is 2 + 1
    // + 0.25 = 3.25.
    s.numerator = (c - s.cy) + 0.5 * (c - o) + 0.25 * (s.cy - s.oy);
    // The comparisons are strict on purpose of the tie case: if the previous close equals the low,
    // e and m are equal and no distance wins unless h is larger.
    if (s.e > s.h && s.e > s.m)
        s.which = SwingCase::E;
    else if (s.h > s.e && s.h > s.m)
        s.which = SwingCase::H;
    else if (s.m > s.e && s.m > s.h)
        s.which = SwingCase::M;
    else
        s.which = SwingCase::None;
    return true;
}

} // namespace

// Subtracts from each close the simple average found n / 2 + 1 bars later, which roughly centres
// the average on the close.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcDetrendedPriceOscillator(int n)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    if (n >= 1) {
        const Series s = Simple(b.close, n);
        // For n = 20 the shift is 11, so the last 11 bars have no value yet. A bar's value appears
        // only once that many further bars exist.
        const long shift = n / 2 + 1;
        for (long i = 0; i + shift < b.count; ++i) {
            if (Present(b.close[size_t(i)], s[size_t(i + shift)]))
                t[size_t(i)] = b.close[size_t(i)] - s[size_t(i + shift)];
        }
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcPriceOscillator(int a, int b, int method)
{
    const Bars bars(m_pDoc);
    return Store(Difference(MovingAverage(bars.close, a, method), MovingAverage(bars.close, b, method)));
}

// Faster average minus slower one. Both start from the same first present close, so the first
// value is 0, and both skip the same missing bars.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcMACD()
{
    const Bars b(m_pDoc);
    return Store(Difference(FixedFactorAverage(b.close, 0.15), FixedFactorAverage(b.close, 0.074)));
}

// Percentage change from one bar to the next of a close smoothed three times.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcTRIX(int n)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    if (n >= 1) {
        const Series e3 = Exponential(Exponential(Exponential(b.close, n), n), n);
        // For n = 5 the first bar is 12. The lower limit of 1 matters for n = 1, where the formula
        // gives 0 and i - 1 would fall before the series.
        for (long i = std::max(1L, 3L * n - 3); i < b.count; ++i) {
            const double ratio = Divide(e3[size_t(i)] - e3[size_t(i - 1)], e3[size_t(i - 1)]);
            // The current average is tested on its own because the ratio was computed from it
            // before anyone knew whether it was present.
            if (Present(e3[size_t(i)]) && Present(ratio))
                t[size_t(i)] = ratio * 100.0;
        }
    }
    return Store(std::move(t));
}

// Cancels the lag of a single average. If on a steady trend e1 trails the price by d and e2 by 2d,
// then 2 * e1 - e2 lands on the price again.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcDEMA(const Series* x, int n)
{
    const Series s = x ? *x : Series();
    Series t(s.size(), M);
    if (n >= 1) {
        const Series e1 = Exponential(s, n);
        const Series e2 = Exponential(e1, n);
        // For n = 10 this starts at bar 17. The first term keeps the start from going below zero
        // when n = 1.
        for (long i = std::max(long(n) - 1, 2L * n - 3); i < long(s.size()); ++i) {
            if (Present(e1[size_t(i)], e2[size_t(i)]))
                t[size_t(i)] = 2.0 * e1[size_t(i)] - e2[size_t(i)];
        }
    }
    return Store(std::move(t));
}

// Takes the idea of CalcDEMA one pass further: with lags of d, 2d and 3d the weights 3, -3 and 1
// bring the lag to zero.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcTEMA(const Series* x, int n)
{
    const Series s = x ? *x : Series();
    Series t(s.size(), M);
    if (n >= 1) {
        const Series e1 = Exponential(s, n);
        const Series e2 = Exponential(e1, n);
        const Series e3 = Exponential(e2, n);
        // For n = 10 the start is bar 26, and for n = 1 it is bar 0.
        for (long i = std::max(long(n) - 1, 3L * n - 4); i < long(s.size()); ++i) {
            if (Present(e1[size_t(i)], e2[size_t(i)], e3[size_t(i)]))
                t[size_t(i)] = 3.0 * e1[size_t(i)] - 3.0 * e2[size_t(i)] + e3[size_t(i)];
        }
    }
    return Store(std::move(t));
}

// Mean of close minus open over n bars, positive when closes lie above opens on balance. The first
// value falls on bar n, from the window of bars 1 to n.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcQstick(int n)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    if (n >= 1) {
        Series body(size_t(b.count), M);
        for (size_t j = 0; j < body.size(); ++j) {
            if (Present(b.close[j], b.open[j]))
                body[j] = b.close[j] - b.open[j];
        }
        WindowSums sums(body, n);
        for (long i = n; i < b.count; ++i) {
            sums.MoveTo(i);
            if (sums.Full())
                t[size_t(i)] = sums.Sum() / n;
        }
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcSwingIndex(double limitMove)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    // limitMove is a divisor, so zero gives a series without values.
    if (limitMove != 0.0) {
        for (long i = 1; i < b.count; ++i) {
            SwingTerms s;
            if (!Swing(b.open, b.high, b.low, b.close, i, s))
                continue;
            const double h = b.high[size_t(i)], l = b.low[size_t(i)];
            // The sign is kept here, so this term can cancel the others. A previous open of 18 and
            // close of 10, then a high of 11 and a low of 9, give 2 - 2 = 0 in case M.
            const double q = 0.25 * (s.cy - s.oy);
            double r = 1.0;
            switch (s.which) {
            case SwingCase::E: r = (h - s.cy) - 0.5 * (l - s.cy) + q; break;
            case SwingCase::H: r = (l - s.cy) - 0.5 * (h - s.cy) + q; break;
            case SwingCase::M: r = (h - l) + q; break;
            case SwingCase::None: r = 1.0; break;
            }
            if (r == 0.0)
                continue;  // no divisor: no value
            // Only the size of r counts; the direction comes from the numerator. With numerator
            // 2.75, r 2.75, and k equal to limitMove, the result is 50.
            t[size_t(i)] = std::clamp(s.numerator / std::fabs(r) * (s.k / limitMove) * 50.0, -100.0, 100.0);
        }
    }
    return Store(std::move(t));
}

// Running total of swing values. It has its own divisor and no limit of 100 per bar, so it is not
// the plain sum of what CalcSwingIndex stores.
CIndicatorCalculator::Series* CIndicatorCalculator::CalcAccumulationSwingIndex(double limitMove)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    if (limitMove != 0.0) {
        double total = 0.0;
        for (long i = 1; i < b.count; ++i) {
            SwingTerms s;
            // A bar with missing prices gets no value, but the total is kept and continues at the
            // next complete bar.
            if (!Swing(b.open, b.high, b.low, b.close, i, s))
                continue;
            // Every part is a distance here, and the winning one is strictly the largest, so r
            // stays above zero in each case.
            const double q = 0.25 * std::fabs(s.cy - s.oy);
            double r = 1.0;
            switch (s.which) {
            case SwingCase::E: r = s.e - 0.5 * s.h + q; break;
            case SwingCase::H: r = s.h - 0.5 * s.e + q; break;
            case SwingCase::M: r = s.m + q; break;
            case SwingCase::None: r = 1.0; break;
            }
            if (r != 0.0)
                total += 50.0 * (s.numerator / r) * (s.k / limitMove);
            t[size_t(i)] = total;
        }
    }
    return Store(std::move(t));
}
