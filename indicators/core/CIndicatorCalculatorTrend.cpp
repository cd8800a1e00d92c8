// Directional movement and trend indicators.
#include "indicators/core/CIndicatorCalculator.h"

#include "indicators/core/IndicatorMath.h"

#include <algorithm>
#include <cmath>

using namespace indicatormath;

namespace {

// +DI and -DI per bar (missing during the warm-up and on bars whose prices are missing).
struct Directional {
    Series plus;
    Series minus;
};

// Keeps running sums of the upward move, the downward move and the true range. Bars 1 to n-1 only
// fill the sums; from bar n on each sum loses 1/n of itself and gains the new bar, so with n = 14
// a sum of 140 and a new move of 5 give 140 - 10 + 5 = 135. The results have one entry per close
// and stay missing before bar n; an n below 1 leaves them missing throughout.
Directional DirectionalCore(const Series& high, const Series& low, const Series& close, int n)
{
    const long count = long(close.size());
    Directional d{Series(size_t(count), M), Series(size_t(count), M)};
    if (n < 1)
        return d;
    double sPlus = 0.0, sMinus = 0.0, sTrue = 0.0;
    double plusDI = 0.0, minusDI = 0.0;
    for (long i = 1; i < count; ++i) {
        const double h = high[size_t(i)], l = low[size_t(i)];
        const double hy = high[size_t(i - 1)], ly = low[size_t(i - 1)], cy = close[size_t(i - 1)];
        const bool present = Present(h, l) && Present(hy, ly, cy);
        double plusDM = 0.0, minusDM = 0.0, tr = 0.0;
        if (present) {
            // At most one side gets the move: with the high up 2 and the low down 1 the bar counts
            // 2 for plus and nothing for minus, and equal moves count for neither.
            const double up = h > hy ? h - hy : 0.0;
            const double down = l < ly ? ly - l : 0.0;
            plusDM = up > down ? up : 0.0;
            minusDM = down > up ? down : 0.0;
            tr = std::max({std::fabs(h - l), std::fabs(h - cy), std::fabs(l - cy)});
        }
        if (i < n) {
            sPlus += plusDM;
            sMinus += minusDM;
            sTrue += tr;
            if (i == n - 1 && n >= 2 && sTrue != 0.0) {
                plusDI = 100.0 * sPlus / sTrue;
                minusDI = 100.0 * sMinus / sTrue;
            }
            continue;
        }
        if (!present)
            continue;  // the bar has no value; the running sums carry over
        sPlus = sPlus - sPlus / n + plusDM;
        sMinus = sMinus - sMinus / n + minusDM;
        sTrue = sTrue - sTrue / n + tr;
        // A zero true range, for example a flat bar with n = 1, repeats the last DI values instead
        // of dividing by 0. New values are rounded to whole numbers.
        if (sTrue != 0.0) {
            plusDI = std::floor(100.0 * sPlus / sTrue + 0.5);
            minusDI = std::floor(100.0 * sMinus / sTrue + 0.5);
        }
        d.plus[size_t(i)] = plusDI;
        d.minus[size_t(i)] = minusDI;
    }
    return d;
}

// Missing when a side is missing or both are 0, which would divide by 0. DI values of 30 and 10
// give 20 / 40 * 100 = 50.
double DX(double plus, double minus)
{
    if (!Present(plus, minus) || plus + minus == 0.0)
        return M;
    return std::fabs(plus - minus) / (plus + minus) * 100.0;
}

// Averages the rounded DX of bars n to 2n-1 into a seed and smooths from there. With n = 14, bars
// 14 to 27 make the seed and bar 28 is the first result. A later step from an ADX of 20 with a DX
// of 34 gives (13 * 20 + 34) / 14 = 21.
Series ADX(const Series& high, const Series& low, const Series& close, int n)
{
    const long count = long(close.size());
    Series t(size_t(count), M);
    if (n < 1)
        return t;
    const Directional d = DirectionalCore(high, low, close, n);
    double dx = 0.0;
    double sum = 0.0;
    double adx = 0.0;
    for (long i = n; i < count; ++i) {
        const bool barPresent = Present(d.plus[size_t(i)]);
        const double value = DX(d.plus[size_t(i)], d.minus[size_t(i)]);
        if (Present(value))
            dx = std::floor(value + 0.5);
        if (i < 2L * n) {
            sum += dx;  // a bar without DX adds the last one
            if (i == 2L * n - 1)
                adx = sum / n;
            continue;
        }
        // After the seed a bar without DI leaves adx as it was, while a bar whose DI values are
        // both 0 still steps with the last dx.
        if (!barPresent)
            continue;
        adx = ((n - 1) * adx + dx) / n;
        t[size_t(i)] = adx;
    }
    return t;
}

} // namespace

CIndicatorCalculator::Series* CIndicatorCalculator::CalcPlusDI(int n)
{
    const Bars b(m_pDoc);
    return Store(DirectionalCore(b.high, b.low, b.close, n).plus);
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcMinusDI(int n)
{
    const Bars b(m_pDoc);
    return Store(DirectionalCore(b.high, b.low, b.close, n).minus);
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcDX(int n)
{
    const Bars b(m_pDoc);
    const Directional d = DirectionalCore(b.high, b.low, b.close, n);
    Series t(size_t(b.count), M);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = DX(d.plus[i], d.minus[i]);
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcADX(int n)
{
    const Bars b(m_pDoc);
    return Store(ADX(b.high, b.low, b.close, n));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcADXR(int n)
{
    const Bars b(m_pDoc);
    const Series a = ADX(b.high, b.low, b.close, n);
    Series t(a.size(), M);
    if (n >= 1) {
        // ADX starts at bar 2n, so the partner n bars back is first known at bar 3n.
        for (long i = 3L * n; i < long(a.size()); ++i) {
            if (Present(a[size_t(i - n)], a[size_t(i)]))
                t[size_t(i)] = (a[size_t(i - n)] + a[size_t(i)]) / 2.0;
        }
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcCommoditySelectionIndex(int n, double moveValue, double margin, double commission)
{
    const Series r = *CalcADXR(n);
    const Series atr = *CalcAverageTrueRange(n);
    Series t(r.size(), M);
    // The root and the divisions need a margin above 0 and a nonzero commission + 150; otherwise
    // the whole series stays missing. A move value of 50, a margin of 2500 and a commission of 50
    // give k = 5000 / 50 / 200 = 0.5.
    if (n >= 1 && margin > 0.0 && commission + 150.0 != 0.0) {
        const double k = 100.0 * moveValue / std::sqrt(margin) / (commission + 150.0);
        for (long i = 3L * n; i < long(t.size()); ++i) {
            if (Present(atr[size_t(i - n)], r[size_t(i)]))
                t[size_t(i)] = r[size_t(i)] * atr[size_t(i - n)] * k;
        }
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcVerticalHorizontalFilter(int n)
{
    const Bars b(m_pDoc);
    Series t(size_t(b.count), M);
    if (n >= 1) {
        Series moves(size_t(b.count), M);
        for (long j = 1; j < b.count; ++j) {
            if (Present(b.close[size_t(j)], b.close[size_t(j - 1)]))
                moves[size_t(j)] = std::fabs(b.close[size_t(j)] - b.close[size_t(j - 1)]);
        }
        WindowExtreme highest(b.high, n, true), lowest(b.low, n, false);
        WindowSums travel(moves, n);
        // Bar 0 has no move, so the first window of n moves ends at bar n. A range of 10 over
        // moves adding up to 25 gives 0.4; a window without movement has no value.
        for (long i = n; i < b.count; ++i) {
            highest.MoveTo(i);
            lowest.MoveTo(i);
            travel.MoveTo(i);
            if (!highest.Full() || !lowest.Full() || !travel.Full())
                continue;
            const double path = travel.Sum();
            if (path != 0.0)
                t[size_t(i)] = std::fabs(highest.Value() - lowest.Value()) / path;
        }
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcMassIndex(int n)
{
    const Bars b(m_pDoc);
    Series range(size_t(b.count), M);
    for (size_t i = 0; i < range.size(); ++i) {
        if (Present(b.high[i], b.low[i]))
            range[i] = b.high[i] - b.low[i];
    }
    const Series e1 = Exponential(range, 9);
    const Series e2 = Exponential(e1, 9);
    Series t(size_t(b.count), M);
    if (n >= 1) {
        // A bar whose double average is 0 has no ratio, and a window holding it no sum.
        Series ratio(size_t(b.count), M);
        for (size_t j = 0; j < ratio.size(); ++j)
            ratio[j] = Divide(e1[j], e2[j]);
        WindowSums sums(ratio, n);
        for (long i = n - 1; i < b.count; ++i) {
            sums.MoveTo(i);
            if (sums.Full())
                t[size_t(i)] = sums.Sum();
        }
    }
    return Store(std::move(t));
}

CIndicatorCalculator::Series* CIndicatorCalculator::CalcZigZag(const Series* x, double minimumMove, int points)
{
    const Series s = x ? *x : Series();
    Series t(s.size(), M);
    size_t i = 0;
    while (i < s.size() && !Present(s[i]))
        ++i;
    if (i < s.size()) {
        double reference = s[i];
        t[i] = reference;
        // The walk stops before the last bar, which is set after the loop whatever its move. A bar
        // is kept when it lies minimumMove or more from the last kept one, in either direction:
        // with 5 percent and a reference of 100, 104 is passed over and 105 becomes the next
        // reference. Passed bars stay missing.
        for (++i; i + 1 < s.size(); ++i) {
            if (!Present(s[i]))
                continue;
            double move = 0.0;
            if (points != 0) {
                move = std::fabs(reference - s[i]);
            } else {
                if (reference <= 0.0)
                    continue;
                move = std::fabs((reference - s[i]) / reference) * 100.0;
            }
            if (move >= minimumMove) {
                t[i] = s[i];
                reference = s[i];
            }
        }
        if (!s.empty() && t.size() > 1)
            t.back() = Present(s.back()) ? s.back() : M;
    }
    return StoreGrowing(t);
}
